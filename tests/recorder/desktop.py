"""The desktop of the round-trip tests: Wine programs started and ended,
the mouse and keyboard of a person (xdotool on the tests' X display), where
windows are (vesk-probe.exe), and the fixture's effect log.

Runs inside the tests' Wine session (tools/with-wine): DISPLAY, WINEPREFIX
and VESK_WINE come from there."""

import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("golden_run", os.path.join(HERE, "..", "golden", "run"))
_spec = importlib.util.spec_from_loader("golden_run", _loader)
golden = importlib.util.module_from_spec(_spec)
_loader.exec_module(golden)

POLL = 0.05
START_SECONDS = 30
EFFECT_SECONDS = 15


class Timeout(AssertionError):
    pass


def eventually(condition, seconds, what):
    """Waits until [condition]() is true, asking every 50 ms; fails after
    [seconds] saying [what] did not happen."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout(f"{what} (waited {seconds} s)")
        time.sleep(POLL)


class Place:
    """A window's rectangle and client rectangle in screen coordinates, and
    the height of its list items."""

    def __init__(self, numbers):
        self.x, self.y, self.width, self.height = numbers[0:4]
        self.cx, self.cy, self.cwidth, self.cheight = numbers[4:8]
        self.item_height = numbers[8]

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def item(self, index):
        """The middle of list item [index] (the list not scrolled)."""
        return self.cx + self.cwidth // 3, self.cy + self.item_height * index + self.item_height // 2


class Desktop:
    """One test's programs on the shared display. Every process it starts
    carries a mark of its own in its environment; end() kills them all."""

    def __init__(self, build, folder):
        if not shutil.which("xdotool"):
            raise AssertionError("xdotool is not installed (tools/setup installs it)")
        self.build = build
        self.folder = folder
        self.wine = os.environ.get("VESK_WINE", "wine-stable")
        self.mark = f"rec-{os.getpid()}-{id(self)}-{time.monotonic_ns()}"
        self.env = dict(os.environ, LANG="C.UTF-8", **{golden.MARK: self.mark})
        self.env.pop("LC_ALL", None)
        self.origin = self._desktop_origin()

    # Programs.

    def program(self, name):
        return os.path.join(self.build, name)

    def spawn(self, words, cwd=None):
        return subprocess.Popen([self.wine] + words, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=self.env, cwd=cwd or self.folder,
                                start_new_session=True)

    def run(self, words, seconds=60, cwd=None):
        """Runs a Windows program to its end; its status and standard output."""
        done = subprocess.run([self.wine] + words, stdin=subprocess.DEVNULL, capture_output=True, env=self.env,
                              cwd=cwd or self.folder, timeout=seconds)
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def end(self):
        left = golden.end_marked(self.mark)
        if left:
            raise AssertionError(f"processes {left} of the test did not end")

    def start_fixture(self, log, *args):
        """Starts the fixture with its log at [log] and waits for "ready"."""
        if os.path.exists(log):
            os.remove(log)
        process = self.spawn([self.program("vesk-fixture.exe"), "--log", golden.windows_path(log, True),
                              "--timeout", "600"] + list(args))
        eventually(lambda: read_lines(log)[:1] == ["ready"] or process.poll() is not None, START_SECONDS,
                   "the fixture did not say ready")
        if read_lines(log)[:1] != ["ready"]:
            raise AssertionError(f"the fixture ended with status {process.returncode} before it was ready")
        return process

    # Where things are.

    def where(self, klass, title=None, control=None, child_class=None, front=False, seconds=20):
        words = [self.program("vesk-probe.exe"), "where", "--class", klass, "--timeout", str(seconds)]
        if front:
            words.append("--front")
        if title:
            words += ["--title", title]
        if control is not None:
            words += ["--control", str(control)]
        if child_class:
            words += ["--child-class", child_class]
        status, out = self.run(words, seconds + 30)
        if status != 0:
            raise Timeout(f"no window of class {klass} (control {control or child_class}) appeared")
        return Place([int(n) for n in out.split()])

    def text(self, klass, child_class=None):
        """The text of a window (or of its first descendant of [child_class])."""
        words = [self.program("vesk-probe.exe"), "text", "--class", klass]
        if child_class:
            words += ["--child-class", child_class]
        status, out = self.run(words)
        return out if status == 0 else None

    # Where notepad opens: below and right of the fixture, so that a person
    # can click the part of it the fixture leaves visible. (Without it the
    # desktop cascades new windows from the ones made before, and notepad
    # may lie all but hidden.)
    NOTEPAD_PLACE = {"iWindowPosX": 640, "iWindowPosY": 420, "iWindowPosDX": 560, "iWindowPosDY": 420}

    def start_notepad(self):
        """Starts Wine's notepad where NOTEPAD_PLACE says (notepad reads its
        place from its settings) and waits for its window."""
        for name, value in self.NOTEPAD_PLACE.items():
            status, _ = self.run(["reg.exe", "add", "HKCU\\Software\\Microsoft\\Notepad", "/v", name, "/t",
                                  "REG_DWORD", "/d", str(value), "/f"])
            if status != 0:
                raise AssertionError(f"notepad's place could not be set ({name})")
        self.spawn(["notepad.exe"])
        return self.where("Notepad")

    def visible(self, klass):
        """Whether a visible top-level window of class [klass] is there now."""
        status, _ = self.run([self.program("vesk-probe.exe"), "where", "--class", klass, "--timeout", "0"])
        return status == 0

    def clipboard(self):
        status, out = self.run([self.program("vesk-probe.exe"), "clipboard"])
        return out if status == 0 else None

    # A person's mouse and keyboard.

    def _desktop_origin(self):
        """Where Wine's virtual desktop lies on the X screen."""
        out = subprocess.run(["xwininfo", "-name", "Default - Wine desktop"], capture_output=True,
                             text=True).stdout
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        try:
            return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]))
        except KeyError:
            return (0, 0)

    def xdotool(self, *words):
        subprocess.run(["xdotool"] + [str(w) for w in words], check=True, timeout=30, env=self.env)

    def move(self, x, y):
        self.xdotool("mousemove", "--sync", x + self.origin[0], y + self.origin[1])

    def click(self, x, y, button=1, pressed=None):
        """A click at [x], [y]; with [pressed] the button is let go only once
        [pressed]() says that the window took the press, as a person holds
        a button until it looks pressed."""
        self.move(x, y)
        if pressed is None:
            self.xdotool("click", button)
            return
        self.xdotool("mousedown", button)
        pressed()
        self.xdotool("mouseup", button)

    def drag(self, start, end, grabbed, steps=8):
        """Presses the left button at [start], waits for [grabbed]() (the
        window took hold), moves to [end] in [steps] and lets go, as a hand
        does."""
        self.move(*start)
        self.xdotool("mousedown", 1)
        grabbed()
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        self.xdotool("mouseup", 1)

    def type(self, text):
        self.xdotool("type", "--delay", 60, text)

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", "--delay", 60, k)


def read_lines(path):
    """The whole lines of a log file that is still being written."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    data = data[:data.rfind(b"\n") + 1]
    return [line.rstrip("\r") for line in data.decode("utf-8", "replace").splitlines()]


def wait_log(path, line, seconds=EFFECT_SECONDS):
    """Waits until the log at [path] holds a line that starts with [line]."""
    return eventually(lambda: any(l.startswith(line) for l in read_lines(path)), seconds,
                      f"the fixture's log has no line {line!r}: {read_lines(path)[-12:]}")
