#!/usr/bin/env python3
"""The recorder's round trip under Wine: a person (xdotool on the tests'
display) works with the fixture while the launcher records; the recorded
script, replayed by vesk-cli.exe against a fresh fixture, must leave the same
effects in the fixture's log as the person did. Done at the low and the high
recording level. Hand-written scripts of both levels check the harness and
the comparison on their own, without the recorder.

    tools/with-wine python3 tests/recorder/roundtrip.py --build build/win32 [TEST...]

ctest runs each test on its own (tests/CMakeLists.txt); exit status 77 when
every test that ran was skipped."""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as dt  # noqa: E402
from effects import effects  # noqa: E402

BUILD = None
MAIN = "VeskFixture"
LAUNCHER = "TFOya"
STOP_FORM = "TFTeisi"
MENU = "#32768"
REC_BUTTON = 103  # the bar's buttons are 100 + Load, Save, Play, Rec, Tool
RECORDER_LIBRARY = "RecVsk.dll"
TYPED = "hello"
NOTEPAD = "Notepad"
NOTEPAD_TYPED = ["dear notepad", "two lines"]
NOTEPAD_TEXT = "\r\n".join(NOTEPAD_TYPED)

# Controls of the fixture's main window.
SAVE, OPTION, EDIT, LIST = 1002, 1101, 1202, 1301
CHERRY = 2


class Person:
    """What a person does with the fixture, one step at a time: each step
    waits until the fixture shows its effect, as a person looks before the
    next move. [level] "low" adds moving and resizing the main window (the
    low level records placements), "high" maximising and restoring it
    through its system menu (the high level records system commands); with
    notepad two lines typed into notepad end the work."""

    def __init__(self, desk, log):
        self.desk = desk
        self.log = log

    def control(self, number):
        return self.desk.where(MAIN, control=number)

    def click(self, point, name):
        """Clicks the fixture's control [name] at [point], held until the
        control has the press: the recorder reads a check box's state when
        it converts the press, which a click quicker than its poll would
        already have changed."""
        ends = len(dt.read_lines(self.log))
        self.desk.click(*point, pressed=lambda: dt.eventually(
            lambda: any(l.startswith(f"mouse-down {name} ") for l in dt.read_lines(self.log)[ends:]),
            dt.EFFECT_SECONDS, f"{name} did not take the press"))

    def menu_key(self, opener, item):
        self.desk.key(opener)
        self.desk.where(MENU)
        self.desk.key(item)

    def controls(self):
        d, log = self.desk, self.log
        self.click(self.control(SAVE).centre(), "save")
        dt.wait_log(log, "command 1002 BN_CLICKED save")
        self.click(self.control(OPTION).centre(), "option")
        dt.wait_log(log, "check option 1")
        self.click(self.control(EDIT).centre(), "edit-single")
        dt.wait_log(log, "focus edit-single")
        d.type(TYPED)
        dt.wait_log(log, f'text edit-single "{TYPED}"')
        self.click(self.control(LIST).item(CHERRY), "list-single")
        dt.wait_log(log, 'select list-single 2 "Cherry"')
        self.menu_key("alt+v", "w")
        dt.wait_log(log, 'menu-check 4202 "&Word Wrap" 1')

    def drag_main(self, start, end, grab):
        """Drags the main window by the point [start] to [end] and waits
        until the move has ended; where the window is now. Wine now and then
        moves a grabbed window one step of the pointer further than the
        pointer went, so the end is read, not assumed."""
        d, log = self.desk, self.log
        ended = dt.read_lines(log).count("moved main")
        d.drag(start, end, lambda: dt.wait_log(log, f"syscommand main {grab}"))
        dt.eventually(lambda: dt.read_lines(log).count("moved main") > ended, dt.EFFECT_SECONDS,
                      "the main window's move did not end")
        # The hand rests on the window before it goes on. The recorder looks
        # at the window's placement when an event comes; on a busy machine
        # the window may settle only after the release was looked at.
        place = d.where(MAIN)
        d.move(*place.centre())
        return place

    def placement(self):
        """Moves the main window by its caption, then makes it smaller by
        its bottom-right corner."""
        main = self.desk.where(MAIN)
        self.grip = (main.x + 300, main.y + (main.cy - main.y) // 3)
        self.moved = self.drag_main(self.grip, (self.grip[0] + 60, self.grip[1] + 40), "SC_MOVE")
        self.corner = (self.moved.x + self.moved.width - 2, self.moved.y + self.moved.height - 2)
        self.resized = self.drag_main(self.corner, (self.corner[0] - 40, self.corner[1] - 30), "SC_SIZE")

    def system_commands(self):
        self.menu_key("alt+space", "x")
        dt.wait_log(self.log, "size main maximized")
        self.menu_key("alt+space", "r")
        dt.wait_log(self.log, "size main restored")

    def notepad(self):
        """Notepad lies behind the fixture: a click on a part of its edit
        that the fixture leaves visible brings it to the front, then two
        lines typed."""
        d = self.desk
        edit = d.where(NOTEPAD, child_class="Edit")
        self.notepad_point = uncovered_point(edit, d.where(MAIN))
        d.click(*self.notepad_point)
        d.where(NOTEPAD, front=True)
        d.type(NOTEPAD_TYPED[0])
        d.key("Return")
        d.type(NOTEPAD_TYPED[1])
        dt.eventually(lambda: d.text(NOTEPAD, "Edit") == NOTEPAD_TEXT, dt.EFFECT_SECONDS,
                      "notepad did not show the typed lines")

    def act(self, level, notepad=False):
        self.controls()
        if level == "low":
            self.placement()
        else:
            self.system_commands()
        if notepad:
            self.notepad()


def uncovered_point(edit, cover, margin=3):
    """The middle of the largest strip of [edit]'s client area that the
    window [cover] leaves visible. Where Wine's desktop puts the two windows
    depends on the windows made before them, so the strip may be a few
    pixels wide."""
    left, top = edit.cx, edit.cy
    right, bottom = edit.cx + edit.cwidth, edit.cy + edit.cheight
    c_left, c_top = cover.x, cover.y
    c_right, c_bottom = cover.x + cover.width, cover.y + cover.height
    strips = [(left, top, min(right, c_left), bottom), (max(left, c_right), top, right, bottom),
              (left, top, right, min(bottom, c_top)), (left, max(top, c_bottom), right, bottom)]
    usable = [s for s in strips if s[2] - s[0] > 2 * margin and s[3] - s[1] > 2 * margin]
    if not usable:
        raise AssertionError("the fixture covers notepad's edit entirely")
    l, t, r, b = max(usable, key=lambda s: (s[2] - s[0]) * (s[3] - s[1]))
    return (l + r) // 2, (t + b) // 2


def keys_of(text):
    return [f"KBD(VK_{'SPACE' if c == ' ' else c.upper()},CLICK,40)" for c in text]


def low_level_script(places, person):
    """The low level as a person's input would give it, written by hand from
    where the controls were and where the person's drags ended."""
    save, option, edit, listbox, main, notepad = places
    fixture = f'ACW(GETID("VESK Fixture","VeskFixture"),'

    def drag(start, end, place):
        middle = ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
        return ["BTN(LEFT,DOWN,%d,%d,100)" % start, "MMV(%d,%d,50)" % middle, "MMV(%d,%d,50)" % end,
                "BTN(LEFT,UP,%d,%d,100)" % end,
                fixture + f"{place.x},{place.y},{place.width},{place.height},0)"]

    return ([fixture + f"{main.x},{main.y},{main.width},{main.height},0)",
             "BTN(LEFT,CLICK,%d,%d,100)" % save.centre(), "BTN(LEFT,CLICK,%d,%d,100)" % option.centre(),
             "BTN(LEFT,CLICK,%d,%d,100)" % edit.centre()] + keys_of(TYPED) +
            ["BTN(LEFT,CLICK,%d,%d,100)" % listbox.item(CHERRY),
             "KBD(VK_MENU,DOWN,40)", "KBD(VK_V,CLICK,40)", "KBD(VK_MENU,UP,200)", "KBD(VK_W,CLICK,100)"] +
            drag(person.grip, (person.grip[0] + 60, person.grip[1] + 40), person.moved) +
            drag(person.corner, (person.corner[0] - 40, person.corner[1] - 30), person.resized) +
            ["BTN(LEFT,CLICK,%d,%d,100)" % person.notepad_point] +
            keys_of(NOTEPAD_TYPED[0]) + ["KBD(VK_RETURN,CLICK,40)"] + keys_of(NOTEPAD_TYPED[1]))


def high_level_script():
    """The high level of the same work, written by hand."""
    return ['DEF_DLL PostMessageA(Hwnd,Long,Long,Dword):Bool:user32', "WM_COMMAND = $111",
            'id = GETID("VESK Fixture", "VeskFixture", -1)', 'CLKITEM(id, "Save(&S)", CLK_BTN)',
            'CLKITEM(id, "Option", CLK_BTN, True)', f'SENDSTR(id, "{TYPED}", 1, True)',
            'CLKITEM(id, "Cherry", CLK_LIST)', "PostMessageA(IDTOHND(id), WM_COMMAND, 4202, 0)",
            "CTRLWIN(id, MAX)", "CTRLWIN(id, NORMAL)"]


class RoundTrip(unittest.TestCase):
    """One test's folder and desktops, cleaned up after."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vesk-roundtrip-")
        self.desks = []
        self.person_log = os.path.join(self.folder, "person.log")
        self.replay_log = os.path.join(self.folder, "replay.log")
        self.notepad = False

    def tearDown(self):
        result = self._outcome.result
        if any(test is self for test, _ in result.failures + result.errors):
            self.screenshot()
        for desk in self.desks:
            desk.end()
        shutil.rmtree(self.folder, ignore_errors=True)

    def desk(self):
        """A new set of programs; the earlier ones end first."""
        for desk in self.desks:
            desk.end()
        desk = dt.Desktop(BUILD, self.folder)
        self.desks.append(desk)
        return desk

    def screenshot(self):
        folder = os.path.join(BUILD, "gui-failures")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, f"roundtrip-{self._testMethodName}.png")
        subprocess.run(dt.golden.SCREENSHOT + [path], capture_output=True, timeout=60)
        print(f"screenshot: {path}", file=sys.stderr)

    def start(self, desk, log):
        """Notepad (when the test uses it) and a fresh fixture in front of it."""
        if self.notepad:
            desk.start_notepad()
        desk.start_fixture(log)

    def person(self, level, before=None):
        """A fresh fixture that a person works with; [before] runs once the
        fixture is ready and before the person's first move."""
        desk = self.desk()
        self.start(desk, self.person_log)
        if before:
            before(desk)
        person = Person(desk, self.person_log)
        person.act(level, self.notepad)
        return desk, person

    def notepad_done(self, desk):
        return not self.notepad or desk.text(NOTEPAD, "Edit") == NOTEPAD_TEXT

    def replay(self, lines):
        """Replays [lines] against a fresh fixture; fails unless the effects
        in its log become the person's."""
        path = os.path.join(self.folder, "replay.vsk")
        with open(path, "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        desk = self.desk()
        self.start(desk, self.replay_log)
        status, out = desk.run([desk.program("vesk-cli.exe"), dt.golden.windows_path(path, True)], 180)
        wanted = effects(dt.read_lines(self.person_log))
        try:
            dt.eventually(lambda: effects(dt.read_lines(self.replay_log)) == wanted and self.notepad_done(desk),
                          dt.EFFECT_SECONDS, "the replay's effects")
        except dt.Timeout:
            got = effects(dt.read_lines(self.replay_log))
            if self.notepad:
                wanted.append(f"notepad {NOTEPAD_TEXT!r}")
                got.append(f"notepad {desk.text(NOTEPAD, 'Edit')!r}")
            diff = "\n".join(difflib.unified_diff(wanted, got, "person", "replay", lineterm=""))
            self.fail(f"the replay (status {status}, output {out.strip()!r}) did other things than the "
                      f"person:\n{diff}\nthe script:\n" + "\n".join(lines))


class HandWrittenReplayTest(RoundTrip):
    """The harness on its own: a script written by hand from the controls'
    places does what the person did."""

    def test_low_level(self):
        places = []

        def look(desk):
            places.extend(desk.where(MAIN, control=c) for c in (SAVE, OPTION, EDIT, LIST))
            places.append(desk.where(MAIN))
            places.append(desk.where(NOTEPAD, child_class="Edit"))

        self.notepad = True
        _, person = self.person("low", look)
        self.replay(low_level_script(places, person))

    def test_high_level(self):
        self.person("high")
        self.replay(high_level_script())


class RecorderRoundTripTest(RoundTrip):
    """Recorded through the launcher, replayed against a fresh fixture."""

    def launcher(self, desk, level):
        """A copy of the launcher in a folder of its own, with settings of
        its own, started and waited for."""
        folder = os.path.join(self.folder, "launcher")
        os.makedirs(folder, exist_ok=True)
        for name in ("vesk.exe", RECORDER_LIBRARY):
            shutil.copy(os.path.join(BUILD, name), folder)
        with open(os.path.join(folder, "VESK.INI"), "w", newline="\r\n") as f:
            f.write(f"[SET]\nRecLevel={1 if level == 'high' else 0}\nCp2Clipboard=1\n")
        desk.spawn([os.path.join(folder, "vesk.exe")], cwd=folder)
        desk.where(LAUNCHER)

    def record(self, level):
        """The person's work recorded: the launcher's record button clicked,
        the work done, the stop form's button clicked; the recording from
        the clipboard."""
        if not os.path.isfile(os.path.join(BUILD, RECORDER_LIBRARY)):
            self.skipTest(f"the build has no {RECORDER_LIBRARY}: the recorder is not built yet")

        def start(desk):
            self.launcher(desk, level)
            desk.click(*desk.where(LAUNCHER, control=REC_BUTTON).centre())
            desk.where(STOP_FORM)

        desk, _ = self.person(level, start)
        desk.click(*desk.where(STOP_FORM, child_class="Button").centre())
        desk.where(LAUNCHER, title="(Unsaved)")
        text = dt.eventually(desk.clipboard, 10, "the recording on the clipboard")
        lines = [line for line in text.replace("\r\n", "\n").split("\n") if line]
        print(f"\nrecorded at the {level} level:", *lines, sep="\n    ")
        return lines

    def test_low_level(self):
        self.notepad = True
        self.replay(self.record("low"))

    def test_high_level(self):
        self.notepad = True
        self.replay(self.record("high"))


def main():
    global BUILD
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="the Windows build folder (vesk.exe, vesk-cli.exe, ...)")
    parser.add_argument("tests", nargs="*", help="Class.test_name, default all")
    args = parser.parse_args()
    BUILD = os.path.abspath(args.build)
    loader = unittest.TestLoader()
    module = sys.modules[__name__]
    suite = loader.loadTestsFromNames(args.tests, module) if args.tests else loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.testsRun and len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main())
