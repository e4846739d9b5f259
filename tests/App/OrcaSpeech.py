#!/usr/bin/env python3
"""What Orca, the screen reader, says about the real app, driven by keys.

A check runs inside its own session bus and X server (tests/CMakeLists.txt
runs it through scripts/sandbox-session.sh and xvfb-run) and gets, for each
language, a fresh app in a throw-away home, with a window manager, a speech
server that only logs (speech-dispatcher with its `dummy` output module,
private configuration and socket) and Orca on that display and accessibility
bus. Everything Orca speaks is read from its debug file, where each text is
logged as `SPEECH OUTPUT: '…'`.

A check is a function of one `Session`; it returns a list of problems:

    from OrcaSpeech import run

    def check(session):
        mark = session.mark()
        session.key("Tab")
        if session.wait_said(r"^Add Files", mark) is None:
            return [session.problem("Tab to Add Files said nothing of it", mark)]
        return []

    if __name__ == "__main__":
        sys.exit(run(check, fixture=None, tray=False))

`fixture(home, language)` fills the throw-away home before the app starts.
`session.texts` is the language's string table (`session.text(key, *args)`
fills a format), `session.home` the app's home. Keys have xdotool's names
("Tab", "shift+Tab", "Return", "space", "Escape", "Down"):
- `session.key(k)` sends a key; `session.type(text)` types;
- `session.press(k)` sends a key and waits until Orca's focus moved and
  Orca spoke of it: the new focus as (role, name), e.g. ("push button",
  "Add Files…"), or None;
- `session.move_to(k, accept)` presses `k` until `accept(role, name)`;
- `session.locus()` is Orca's focus now, "role | name";
- `session.mark()`, then `session.said(mark)` and
  `session.wait_said(pattern, mark)` read what was said from the mark on.
With `tray=True` a panel's tray host runs too and `session.tray_item` names
the app's icon on the bus (`session.activate_tray()` opens it, as a panel
does). Orca 43 drops the description changes Qt sends (it is handed the
object, not the text): what the app says must reach it with a focus, a
dialog or a notification that shows.

Run a check by hand:
    scripts/sandbox-session.sh xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /usr/bin/python3 tests/App/Orca<Area>Check.py <nimbral> <source dir>
It exits with SKIP (77, the test's SKIP_RETURN_CODE) only where Orca or
its speech server is not installed. Every process it starts is stopped by
its own process id. With NIMBRAL_ORCA_LOG=<file> Orca's debug file is kept
there, with NIMBRAL_APP_LOG=<file> what the app writes is appended there;
with NIMBRAL_FAILED_LOGS=<folder>, both are kept there when the check fails."""

import ast
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from AtSpiDialogsCheck import read_line, stop  # noqa: E402
from AtSpiSidebarCheck import table, throwaway_home  # noqa: E402

SKIP = 77
ORCA = "/usr/bin/orca"
SPEECHD = shutil.which("speech-dispatcher") or "/usr/bin/speech-dispatcher"
SPEECHD_MODULES = "/usr/lib/speech-dispatcher-modules"
# A limit that only guards a hang: every wait ends as soon as its condition
# holds. On a loaded machine Orca works through the events of an app's start
# minutes behind the app, and every key waits on what Orca says of it.
HANG = 300
# How long a window Orca has not taken as the active one goes before it is
# activated once more: a retry, never a failure.
AGAIN = 30

# Orca's own launcher, with its debug file written line by line (it is read
# while Orca runs) and every other part of it left as it is.
LAUNCH = r"""
import functools, runpy, sys
sys.argv = ["orca"] + sys.argv[1:]
runpy.run_path("/usr/bin/orca", init_globals={"open": functools.partial(open, buffering=1)}, run_name="__main__")
"""


def missing():
    """Why Orca cannot be heard here, or None."""
    if not os.path.exists(ORCA):
        return "Orca is not installed (scripts/setup.sh test installs it)"
    if not os.path.exists(SPEECHD) or not os.path.exists(os.path.join(SPEECHD_MODULES, "sd_dummy")):
        return "speech-dispatcher and its dummy module are not installed (scripts/setup.sh test installs them)"
    return None


def wait_for(condition, seconds=HANG, step=0.1):
    """The first true value of `condition()`, or None after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


class Speech:
    """What Orca said, in order, read from its debug file as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = ""
        self.entry = None
        self.texts = []
        # Where Orca's focus was after each event it handled: (how many
        # texts it had said by then, "role | name").
        self.loci = []
        # How many loci there were as Orca began to take each window as
        # the active one: what comes after is of that window's app.
        self.activations = []
        # Each time Orca's focus went on to another object: (how many loci
        # were noted before, "role | name" of where it went).
        self.moves = []
        # Orca's own account of its work: events it queued and took off its
        # queue, and the blocks it opened and closed handling one.
        self.queued = 0
        self.dequeued = 0
        self.opened = 0
        self.closed = 0
        # Each key whose release Orca finished handling, in order.
        self.released = []

    # Where a text ends: its closing quote, then the voice it is said in.
    VOICE = re.compile(r"'( voice=\w+)? ?(?=\{)")

    HEAD = "SPEECH OUTPUT: '"
    QUEUED = "EVENT MANAGER: Queueing "
    DEQUEUED = "EVENT MANAGER: Dequeued "
    # Orca behind by more than 50 events drops some of those queued, unsaid.
    PRUNED = re.compile(r"EVENT MANAGER: (\d+) events pruned\.")
    RELEASED = re.compile(r"^\^\^\^\^\^ PROCESS ATSPI_KEY_RELEASED_EVENT: '([^']*)'")
    ACTIVATION = "vvvvv PROCESS OBJECT EVENT window:activate vvvvv"
    LOCUS = re.compile(r"EVENT MANAGER: locusOfFocus: \[(.*)\] activeScript:")
    MOVE = re.compile(r"ORCA: Changing locusOfFocus from .* to \[(.*)\]\. Notify:")

    def _text(self, entry):
        """The text a whole speech entry says, or None."""
        rest = entry[entry.index(self.HEAD) + len(self.HEAD):]
        for m in self.VOICE.finditer(rest):
            try:
                ast.literal_eval(rest[m.end():].strip())
            except (ValueError, SyntaxError):
                continue
            # Orca indents the lines after the first of a text by 18 spaces.
            return re.sub(r"\n {18}", "\n", rest[:m.start()])
        return None

    def _open(self, entry):
        """A speech entry whose text goes on in the next line."""
        return entry is not None and self.HEAD in entry and self._text(entry) is None

    def _take(self, entry):
        if entry is not None and self.HEAD in entry:
            text = self._text(entry)
            self.texts.append(text if text is not None else entry[entry.index(self.HEAD) + len(self.HEAD):])

    def refresh(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                f.seek(self.offset)
                chunk = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return self.texts
        lines = (self.pending + chunk).split("\n")
        self.pending = lines.pop()
        for line in lines:
            if line.startswith(" " * 18) and self._open(self.entry):
                self.entry += "\n" + line
            else:
                self._take(self.entry)
                self.entry = line
                locus = self.LOCUS.search(line)
                if locus:
                    self.loci.append((len(self.texts), locus.group(1)))
                elif line.startswith(self.ACTIVATION):
                    self.activations.append(len(self.loci))
                move = self.MOVE.search(line)
                if move:
                    self.moves.append((len(self.loci), move.group(1)))
                if self.QUEUED in line:
                    self.queued += 1
                elif self.DEQUEUED in line:
                    self.dequeued += 1
                elif self.PRUNED.search(line):
                    self.dequeued += int(self.PRUNED.search(line).group(1))
                elif line.startswith("vvvvv PROCESS "):
                    self.opened += 1
                elif line.startswith("^^^^^ PROCESS "):
                    self.closed += 1
                    released = self.RELEASED.match(line)
                    if released:
                        self.released.append(released.group(1))
        # Orca writes an entry with all its lines at once.
        if not self.pending and not self._open(self.entry):
            self._take(self.entry)
            self.entry = None
        return self.texts

    def caught_up(self):
        """True while Orca has handled every event it took in: its queue is
        empty and it is in the middle of none."""
        self.refresh()
        return self.queued == self.dequeued and self.opened == self.closed and not self.pending

    def quiet(self):
        """Waits until Orca has handled every event it took in. False if it
        never caught up."""
        return wait_for(self.caught_up) is not None

    def released_since(self, count, key):
        """True once Orca has finished handling a release of `key` after the
        first `count` releases it noted, and every event it took in."""
        self.refresh()
        return key in self.released[count:] and self.caught_up()


class Mark(int):
    """A place in what Orca said (an index of `Session.said`), with the
    place in where its focus went."""

    def __new__(cls, said, loci):
        mark = super().__new__(cls, said)
        mark.loci = loci
        return mark


class Session:
    """One app in one language, heard by the Orca of the `Harness`."""

    def __init__(self, harness, language, texts, home, app, tray_item, began=0):
        self.harness = harness
        # Orca's loci from here on are of this app: an app before it in the
        # same Orca may still be heard of for a while after it quit.
        self.began = began
        self.language = language
        self.texts = texts
        self.home = home
        self.app = app
        self.tray_item = tray_item

    # What Orca said.
    def mark(self):
        """A place in what Orca said: what comes after it is new."""
        speech = self.harness.speech
        speech.refresh()
        return Mark(len(speech.texts), len(speech.loci))

    def said(self, mark=0):
        """Every text Orca said from `mark` on."""
        return self.harness.speech.refresh()[int(mark):]

    def locus(self):
        """Where Orca's focus is, as "role | name" (None before it has one)."""
        self.harness.speech.refresh()
        loci = self.harness.speech.loci
        return loci[-1][1] if len(loci) > self.began else None

    def press(self, key):
        """Presses `key` and waits until Orca's focus went elsewhere and Orca
        spoke of it; the new focus as (role, name), or None if it stayed."""
        mark = self.mark()
        before = self.locus()
        self.key(key)
        speech = self.harness.speech

        def moved():
            speech.refresh()
            return next((locus for _, locus in speech.loci[mark.loci:] if locus != before), None)
        now = wait_for(moved)
        if now is None:
            return None
        role, _, name = now.partition(" | ")
        return role, name

    def move_to(self, key, accept, most=40):
        """Presses `key` until Orca's focus is on what `accept(role, name)`
        takes; (role, name, what Orca said on that last step), or None."""
        for _ in range(most):
            mark = self.mark()
            focus = self.press(key)
            if focus is None:
                return None
            if accept(*focus):
                return focus + (self.said(mark),)
        return None

    def wait_said(self, pattern, mark=0, seconds=HANG):
        """The first text said from `mark` on that `pattern` (a regular
        expression, or a function of the text) accepts, once it is said;
        None if it never was."""
        accept = pattern if callable(pattern) else re.compile(pattern).search
        return wait_for(lambda: next((t for t in self.said(mark) if accept(t)), None), seconds)

    def index_said(self, pattern, mark=0, seconds=HANG):
        """Where (an index for `said(0)`) the first text from `mark` on that
        `pattern` accepts was said, once it is; None if it never was."""
        accept = pattern if callable(pattern) else re.compile(pattern).search

        def find():
            texts = self.said(0)
            for i in range(mark, len(texts)):
                if accept(texts[i]):
                    return i + 1
            return None
        found = wait_for(find, seconds)
        return None if found is None else found - 1

    def problem(self, what, mark=0):
        """`what`, in this language, with what Orca said from `mark` on."""
        return "%s: %s; Orca said: %r" % (self.language, what, self.said(mark))

    # Keys, as a user types them.
    def key(self, *keys):
        for k in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True)

    def activate_tray(self):
        """Opens the app's tray icon, as a panel does when its user picks it,
        and waits until Orca takes a window of the app as the active one:
        the panel is given the keyboard once more should Orca not, as the
        app's window is at its start."""
        from gi.repository import Gio, GLib
        speech = self.harness.speech
        speech.refresh()
        activations = len(speech.activations)
        shown = self.harness.windows_of(self.app.pid)
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync(self.tray_item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                      GLib.Variant("(ii)", (0, 0)), None, Gio.DBusCallFlags.NONE, HANG * 1000, None)

        def activated():
            speech.refresh()
            return len(speech.activations) > activations
        if wait_for(activated, AGAIN) is None:
            panel = [w for w in self.harness.windows_of(self.app.pid) if w not in shown]
            if panel:
                subprocess.run(["xdotool", "windowactivate", "--sync", panel[-1]], check=False,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close_panel(self):
        """Escape on the open tray panel, once it is put away: the icon's
        Activate toggles the panel, and a key sent before it is not taken in
        before the bus's call by force."""
        panel = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        self.key("Escape")

        def gone():
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                                   capture_output=True, text=True).stdout.split()
            return panel not in shown
        return wait_for(gone)

    def text(self, key, *args):
        """The language's text of `key`, filled with `args` in order (%@,
        %lld and %d take one each)."""
        out = self.texts[key]
        for a in args:
            out = re.sub(r"%(@|lld|d)", lambda m: str(a), out, count=1)
        return out.replace("%%", "%")


class Harness:
    """The window manager, the speech server and Orca of one test, on the
    test's own display and buses."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="nimbral-orca-")
        self.processes = []
        self.speech = None
        self.log = os.path.join(self.folder, "orca-debug.out")
        # What the apps of this harness wrote, one after the other.
        self.app_log = os.environ.get("NIMBRAL_APP_LOG") or os.path.join(self.folder, "app.log")

    def start(self):
        subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XAUTHORITY"], check=False)
        self._window_manager()
        env = self._speech_server()
        self._orca(env)

    def close(self, failed=False):
        """Stops everything it started. A check that `failed` leaves Orca's
        debug file and the apps' output in NIMBRAL_FAILED_LOGS (a folder),
        where set: a red run on a busy machine can be read afterwards."""
        for process in reversed(self.processes):
            stop(process)
        self.processes = []
        keep = os.environ.get("NIMBRAL_ORCA_LOG")
        if keep:
            shutil.copyfile(self.log, keep)
        failed_logs = os.environ.get("NIMBRAL_FAILED_LOGS")
        if failed and failed_logs:
            os.makedirs(failed_logs, exist_ok=True)
            for path, name in ((self.log, "orca-debug.out"), (self.app_log, "app.log")):
                if os.path.exists(path):
                    shutil.copyfile(path, os.path.join(failed_logs, name))
            print("Orca's debug file and the app's output are kept in " + failed_logs, file=sys.stderr)
        shutil.rmtree(self.folder, ignore_errors=True)

    def _spawn(self, argv, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def _window_manager(self):
        # A window manager gives the app's window the keyboard and tells
        # Orca which window is active.
        self._spawn(["openbox"])

        def managed():
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
            return "window id" in probe.stdout
        if not wait_for(managed):
            raise RuntimeError("the window manager never started")

    def _speech_server(self):
        """A speech server of this test's own whose only output is the
        `dummy` module; the environment that reaches it."""
        conf = os.path.join(self.folder, "speechd")
        os.makedirs(os.path.join(conf, "modules"))
        os.makedirs(os.path.join(conf, "clients"))
        logs = os.path.join(self.folder, "speechd-log")
        os.makedirs(logs)
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('LogLevel 3\nLogDir "%s"\nAddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n'
                    'AudioOutputMethod "libao"\n' % logs)
        socket = os.path.join(self.folder, "speechd.sock")
        self._spawn([SPEECHD, "--run-single", "--timeout", "0", "--config-dir", conf, "--module-dir", SPEECHD_MODULES,
                     "--communication-method", "unix_socket", "--socket-path", socket, "--log-dir", logs,
                     "--pid-file", os.path.join(self.folder, "speechd.pid")])
        if not wait_for(lambda: os.path.exists(socket)):
            raise RuntimeError("the speech server never opened its socket")
        env = dict(os.environ)
        env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        return env

    def _orca(self, env):
        prefs = os.path.join(self.folder, "orca-prefs")
        os.makedirs(prefs)
        # Orca's defaults, but keys are not echoed: what follows a key is
        # what the app made Orca say.
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": {}, "pronunciations": {}, "keybindings": {},
                       "profiles": {"default": {"profile": ["Default", "default"], "enableKeyEcho": False,
                                                "pronunciations": {}, "keybindings": {}}}}, f)
        env.update({
            # Orca's own words in English, whatever the app speaks.
            "LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": "C.UTF-8",
            # Orca turns the desktop's accessibility switch on: in memory.
            "GSETTINGS_BACKEND": "memory",
        })
        argv = [sys.executable, "-c", LAUNCH, "-u", prefs, "--debug-file", self.log]
        # In a process namespace of its own, Orca sees no other user's
        # Orca (it refuses to start beside one), and none sees it.
        if subprocess.run(["unshare", "--user", "--map-current-user", "--pid", "--fork", "--mount-proc", "true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            argv = ["unshare", "--user", "--map-current-user", "--pid", "--fork", "--mount-proc", "--kill-child"] + argv
        self.orca_err = open(os.path.join(self.folder, "orca-stderr"), "w")
        self._spawn(argv, env=env, stdout=self.orca_err, stderr=subprocess.STDOUT)
        self.speech = Speech(self.log)
        if wait_for(lambda: self.speech.refresh(), HANG) is None:
            with open(os.path.join(self.folder, "orca-stderr")) as f:
                raise RuntimeError("Orca never spoke: " + f.read()[-2000:])

    def windows_of(self, pid):
        """The app's shown windows, oldest first."""
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                              capture_output=True, text=True).stdout.split()

    def window_of(self, pid):
        """The app's shown window, once it is mapped."""
        def shown():
            found = self.windows_of(pid)
            return found[-1] if found else None
        return wait_for(shown)

    def focused(self, window):
        """True once `window` has the keyboard."""
        def active():
            out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
            return out == window
        return wait_for(active) is not None


def session_for(harness, app_path, source, language, fixture, tray, check):
    texts = table(source, language)
    sandbox, home, env = throwaway_home(language)
    watcher = None
    app = None
    try:
        if fixture:
            fixture(home, language)
        tray_item = None
        if tray:
            watcher = subprocess.Popen([sys.executable, os.path.join(HERE, "StatusNotifierWatcher.py")], env=env,
                                       stdout=subprocess.PIPE, text=True)
            if read_line(watcher, 30) != "ready":
                return ["%s: the tray host never started" % language]
        speech = harness.speech
        # Orca is done with the app before this one, so none of what it
        # says next is taken for this app's.
        speech.quiet()
        mark = len(speech.refresh())
        activations = len(speech.activations)
        with open(harness.app_log, "a") as log:
            app = subprocess.Popen([app_path], env=env, stdout=subprocess.DEVNULL, stderr=log)
        if tray:
            tray_item = read_line(watcher, 60)
            if not tray_item:
                return ["%s: the app put no icon in the tray host" % language]
        window = harness.window_of(app.pid)
        if window is None:
            return ["%s: the app's window never showed" % language]
        subprocess.run(["xdotool", "windowactivate", window], check=False)
        if not harness.focused(window):
            return ["%s: the app's window never got the keyboard" % language]

        def activated():
            speech.refresh()
            return len(speech.activations) > activations
        # Orca hears nothing of an app until it takes its window as active.
        if wait_for(activated, AGAIN) is None:
            subprocess.run(["xdotool", "windowactivate", "--sync", window], check=False)
            if wait_for(activated) is None:
                return ["%s: Orca never took the app's window as the active one; it said: %r"
                        % (language, speech.texts[mark:])]
        session = Session(harness, language, texts, home, app, tray_item, speech.activations[activations])
        # Orca is there once it speaks of the app's window.
        if session.wait_said(lambda t: True, mark) is None:
            return [session.problem("Orca said nothing when the app's window opened", mark)]
        return check(session)
    finally:
        stop(app)
        stop(watcher)
        shutil.rmtree(sandbox, ignore_errors=True)


def run(check, fixture=None, tray=False, languages=("en", "es")):
    """Runs `check` (or each of a list of checks, each on an app of its own)
    on the app (argv[1]) with its string tables (argv[2]) in each language;
    prints the problems; the exit code of the test."""
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    reason = missing()
    if reason:
        print("SKIP: " + reason)
        return SKIP
    harness = Harness()
    problems = []
    passed = False
    try:
        harness.start()
        for language in languages:
            for one in (check if isinstance(check, (list, tuple)) else [check]):
                found = session_for(harness, sys.argv[1], sys.argv[2], language, fixture, tray, one)
                # Told as each session ends: a run its bound ends still shows them.
                for p in found:
                    print(p, file=sys.stderr, flush=True)
                problems += found
        passed = not problems
    finally:
        harness.close(failed=not passed)
    return 1 if problems else 0
