"""What a person's actions did to the fixture, read from its log, in a form
that two ways of doing the same thing can be compared by.

A person and a replay reach the same end by different paths: typing gives
one text line per character where a replay may set the text at once, a
window dragged by hand moves through many positions where a replay jumps to
the last one, and focus, activation and raw input lines follow the path.
The effects are what stays: commands of buttons, check states, selections,
menu commands, tabs and items, system commands that change a window's state,
and the last text, position and size a run of changes left."""

KINDS = {"command", "check", "select", "text", "menu", "menu-check", "toolbar", "tab", "tree", "listview",
         "date", "pos", "size", "syscommand", "close"}
# Lines that state where a window or control now is: of a run of them only
# the last one of each window counts.
STATES = {"text", "pos", "size"}
SYSTEM_COMMANDS = {"SC_MINIMIZE", "SC_MAXIMIZE", "SC_RESTORE", "SC_CLOSE"}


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
        if kind == "syscommand" and words[2] not in SYSTEM_COMMANDS:
            continue
        if kind in STATES:
            run = len(kept)
            while run > 0 and kept[run - 1].split(" ")[0] in STATES:
                run -= 1
            kept[run:] = [k for k in kept[run:] if k.split(" ")[:2] != words[:2]]
        kept.append(line)
    return kept
