"""What a person's actions did to the fixture, read from its log, in a form
that two ways of doing the same thing can be compared by.

A person and a replay reach the same end by different paths: typing gives
one text line per character where a replay may set the text at once, a
window dragged by hand moves through many positions where a replay jumps to
the last one, and focus, activation and raw input lines follow the path.
The effects are what stays: commands of buttons, check states,
menu commands, tabs and items, and the last text, selection, position and
size a run of changes left (a size only within one show state, so that a
window maximised and restored stays so). System commands are a path too: a
person maximises through the system menu, a replay may show the window
maximised at once."""

KINDS = {"command", "check", "select", "text", "menu", "menu-check", "toolbar", "tab", "tree", "listview",
         "date", "pos", "size", "close"}
# Lines that state what a window or control now holds or where it is: of a
# run of them only the last one of each window counts.
STATES = {"text", "select", "pos", "size"}


def state_key(words):
    """What a state line is the latest of: its kind and window, and for a
    size its show state."""
    return words[:3] if words[0] == "size" else words[:2]


def effects(lines):
    """The effect lines of a fixture log's [lines], in their order."""
    kept = []
    for line in lines:
        words = line.split(" ")
        kind = words[0]
        if kind not in KINDS or len(words) < 2:
            continue
        # Buttons' commands are effects; the other codes (EN_CHANGE for each
        # character, LBN_SELCHANGE beside its select line) follow the path.
        if kind == "command" and (len(words) < 3 or words[2] != "BN_CLICKED"):
            continue
        if kind in STATES:
            run = len(kept)
            while run > 0 and kept[run - 1].split(" ")[0] in STATES:
                run -= 1
            kept[run:] = [k for k in kept[run:] if state_key(k.split(" ")) != state_key(words)]
        kept.append(line)
    return sorted_runs(kept)


def sorted_runs(kept):
    """[kept] with each run of state lines in one order: what a run left is
    a set of states, and the order in which they last changed follows the
    path (a window moved and sized by hand gives its last position before
    its last size, one placed at once may give them the other way)."""
    out, run = [], []
    for line in kept + [None]:
        if line is not None and line.split(" ")[0] in STATES:
            run.append(line)
            continue
        out += sorted(run, key=lambda k: state_key(k.split(" ")))
        run = []
        if line is not None:
            out.append(line)
    return out
