#!/usr/bin/env python3
"""What Orca says after each removal, driven by keys as a blind user drives
the app, in English and in Spanish: a Large Files removal, a Startup Items
removal, an uninstall, a Smart Cleanup clean, and the tray panel's Quick
Scan. Each result is said once, and afterwards the keys are on a control
that is still there and can act (Tab and Space still work from it).

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a /usr/bin/python3 tests/App/OrcaRemovalsCheck.py <nimbral> <source dir>
It skips (77) only where Orca or its speech server is not installed."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from OrcaSpeech import run, wait_for  # noqa: E402

SECTIONS = ("dashboard", "aiAdvisor", "cleanup", "browser", "mail", "photos", "privacy", "duplicates",
            "largeFiles", "diskMap", "adware", "uninstaller", "startup")
BIG_FILE = "Holiday Film.mkv"
BIG_BYTES = 120 * 1000 * 1000
STARTUP_LABEL = "Sync Helper"
APPIMAGE = "Obsidian-1.4.16.AppImage"


def fixture(home, language):
    """A large file, a launch item and an AppImage; Smart Cleanup's caches
    come with the throw-away home."""
    movies = os.path.join(home, "Videos")
    os.makedirs(movies, exist_ok=True)
    # Allocated, not sparse: the finder counts the blocks a file holds.
    fd = os.open(os.path.join(movies, BIG_FILE), os.O_CREAT | os.O_WRONLY, 0o644)
    try:
        os.posix_fallocate(fd, 0, BIG_BYTES)
    finally:
        os.close(fd)
    autostart = os.path.join(home, ".config", "autostart")
    os.makedirs(autostart, exist_ok=True)
    with open(os.path.join(autostart, "sync-helper.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=/usr/bin/true --sync\n" % STARTUP_LABEL)
    apps = os.path.join(home, "Applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, APPIMAGE), "wb") as f:
        f.write(b"\x7fELF" + b"\0" * 60000)
    os.chmod(os.path.join(apps, APPIMAGE), 0o755)


def pattern(text):
    """A text of the string tables as a pattern its filled form matches."""
    out = ""
    for part in re.split(r"(%@|%lld|%d|%%)", text):
        out += {"%@": ".+?", "%lld": r"[\d.,\s]+?", "%d": r"[\d.,\s]+?", "%%": "%"}.get(part, re.escape(part))
    return out


def counted(session, key, count):
    """The key's text for `count` items (its ".one" form for one)."""
    return session.texts.get(key + ".one", session.texts[key]) if count == 1 else session.texts[key]


# The roles of what the keys can act on.
CONTROLS = ("push button", "check box", "list", "list item", "radio button", "slider", "toggle button", "page tab")


def spoken(text):
    """A text Orca says of the app, not the echo of a key pressed."""
    return ECHO.match(text) is None


ECHO = re.compile(r"^[a-z_ ]+ $")


def settle(session, seconds=1.5):
    """Lets what Orca is about to say arrive."""
    session.wait_said(lambda t: False, session.mark(), seconds=seconds)


class Driver:
    """Keys for one session, and what Orca said since a mark."""

    def __init__(self, session):
        self.s = session

    def focus_to(self, accept, keys=("Tab",), most=40):
        """Presses `keys` until Orca's focus is on a control whose name, or
        what Orca said of it, `accept` (a pattern) takes; what it said then
        (or the control), or None."""
        for _ in range(most):
            mark = self.s.mark()
            before = self.s.locus()
            self.s.key(*keys)
            wait_for(lambda: self.s.locus() != before or any(spoken(t) for t in self.s.said(mark)), 5)
            # Orca may say the control in more than one piece.
            settle(self.s, 0.5)
            said = [t for t in self.s.said(mark) if spoken(t)]
            name = (self.s.locus() or "").partition(" | ")[2]
            if re.search(accept, name) or any(re.search(accept, t) for t in said):
                return said or [name]
        return None

    def open_section(self, section):
        """Opens a section from the sidebar by keys: to the list, Home, Down
        to its row, Enter; then Tab into the screen."""
        rows = [self.s.texts["section." + name] for name in SECTIONS] + [self.s.texts["a11y.sections"]]
        role, _, name = (self.s.locus() or "").partition(" | ")
        in_sidebar = role in ("list item", "list") and name in rows
        if not in_sidebar and self.focus_to("^" + re.escape(self.s.texts["a11y.sections"]), ("shift+Tab",)) is None:
            return False
        self.s.key("Home")
        for _ in range(SECTIONS.index(section)):
            self.s.key("Down")
        # Orca may lag behind the keys: the row its focus settles on.
        want = self.s.texts["section." + section]
        for _ in range(len(SECTIONS)):
            if wait_for(lambda: (self.s.locus() or "").endswith(" | " + want), 5):
                break
            name = (self.s.locus() or "").partition(" | ")[2]
            if name not in rows[:-1]:
                return False
            self.s.key("Down" if rows.index(name) < SECTIONS.index(section) else "Up")
        else:
            return False
        self.s.key("Return")
        settle(self.s, 3)
        return True


def start(session, d, section, button):
    """Opens `section` by keys, Tabs to its button (a key of the string
    tables) and presses it: the mark before the press, or the problem."""
    mark = session.mark()
    if not d.open_section(section):
        return None, [session.problem("%s could not be opened by keys (Orca's focus: %r)" % (section, session.locus()),
                                      mark)]
    if d.focus_to("^" + re.escape(session.texts[button])) is None:
        return None, [session.problem("Tab never reached %r" % session.texts[button], mark)]
    mark = session.mark()
    session.key("space")
    return mark, []


def removal_heard(session, label, mark, result, live, gone):
    """Problems unless `result` (a pattern) was said once from `mark` on and
    Orca's focus then is on a control (`live`, a pattern of its name, when
    given) that is not what went (`gone`, a pattern of its name) and from
    which Tab goes on."""
    problems = []
    if session.wait_said(result, mark, seconds=60) is None:
        return [session.problem("%s: the result was never said" % label, mark)]
    # Whatever else comes with it has arrived.
    settle(session, 2)
    said = session.said(mark)
    print("%s, %s: Orca said %r" % (session.language, label, said))
    times = sum(1 for t in said if re.search(result, t))
    if times != 1:
        problems.append(session.problem("%s: the result was said %d times" % (label, times), mark))
    locus = session.locus() or ""
    role, _, name = locus.partition(" | ")
    if role not in CONTROLS or re.search(gone, name) or (live is not None and not re.search(live, name)):
        problems.append(session.problem("%s: afterwards Orca's focus is on %r" % (label, locus), mark))
    # The keys are somewhere that answers: Tab from there names a control.
    # (where nothing else takes the keys, Tab keeps them there, unsaid).
    again = session.mark()
    session.key("Tab")
    if session.wait_said(spoken, again, seconds=15) is None and session.locus() != locus:
        problems.append(session.problem("%s: after the result, Tab reached nothing" % label, again))
    return problems


def check_large_files(session, d):
    t = session.texts
    mark, problems = start(session, d, "largeFiles", "large.scan")
    if problems:
        return problems
    if session.wait_said(re.escape(BIG_FILE), mark) is None:
        return [session.problem("the scan by keys never reached %r" % BIG_FILE, mark)]
    mark = session.mark()
    session.key("space")
    moved = pattern(t["large.moveToTrash"]).replace(r"[\d.,\s]+?", r"\d+")
    if d.focus_to("^" + moved.replace(r"\d+", "1"), ("shift+Tab",), most=10) is None:
        return [session.problem("after ticking %r, Shift+Tab never reached the move button" % BIG_FILE, mark)]
    mark = session.mark()
    session.key("space")
    return removal_heard(session, "Large Files", mark, "^" + pattern(counted(session, "large.done", 1)),
                         "^" + re.escape(t["large.scan"]) + "$", "^" + re.escape(BIG_FILE) + "|" + moved)


def check_startup_items(session, d):
    t = session.texts
    mark, problems = start(session, d, "startup", "startup.cta")
    if problems:
        return problems
    if session.wait_said("^" + re.escape(STARTUP_LABEL), mark) is None:
        return [session.problem("the scan by keys never reached %r" % STARTUP_LABEL, mark)]
    settle(session)
    mark = session.mark()
    # Delete on the current card removes it, as its Remove button does.
    session.key("Delete")
    return removal_heard(session, "Startup Items", mark,
                         "^" + pattern(t["startup.done.trashed"]).replace(".+?", re.escape(STARTUP_LABEL), 1), None,
                         "^" + re.escape(STARTUP_LABEL))


def check_uninstaller(session, d):
    t = session.texts
    mark, problems = start(session, d, "uninstaller", "uninst.cta")
    if problems:
        return problems
    if d.focus_to("^Obsidian", most=12) is None:
        return [session.problem("Tab never reached the AppImage's card", mark)]
    session.key("space")
    settle(session)
    uninstall = "^" + pattern(t["uninst.uninstall"])
    if d.focus_to(uninstall, ("shift+Tab",), most=12) is None:
        return [session.problem("Shift+Tab never reached the uninstall button", mark)]
    mark = session.mark()
    session.key("space")
    done = "^" + pattern(counted(session, "uninst.done.apps", 1)) + " " + \
        pattern(t.get("uninst.done.inTrashAlone.one", t["uninst.done.inTrash.one"])) + "$"
    return removal_heard(session, "Uninstaller", mark, done, None, "^Obsidian|" + uninstall[1:])


def check_smart_cleanup(session, d):
    t = session.texts
    mark, problems = start(session, d, "cleanup", "dash.smartScan")
    if problems:
        return problems
    clean = "^" + pattern(t["cleanup.clean"])
    if d.focus_to(clean, most=15) is None:
        return [session.problem("after the scan, Tab never reached the clean button")]
    mark = session.mark()
    session.key("space")
    headline = "^(" + "|".join(pattern(t[k]) for k in ("cleanup.done.allClean", "cleanup.done.freed",
                                                        "menu.movedToTrash", "menu.removedMixed")) + ")\\.?$"
    return removal_heard(session, "Smart Cleanup", mark, headline,
                         "^(" + re.escape(t["cleanup.scanAgain"]) + "|" + re.escape(t["reclaim.done.review"]) + ")$",
                         clean)


def check_tray(session, d):
    t = session.texts
    session.activate_tray()
    mark = session.mark()
    if session.wait_said("^" + re.escape(t["menu.quickScan"]), mark) is None:
        return [session.problem("the tray panel opened without %r said" % t["menu.quickScan"], mark)]
    settle(session)
    mark = session.mark()
    session.key("space")
    problems = removal_heard(session, "the tray's Quick Scan", mark, "(?m)^" + pattern(t["menu.found"]) + r"\.?$",
                             "^(" + pattern(t["menu.clean"]) + "|" + re.escape(t["menu.open"]) + ")$",
                             "^" + re.escape(t["menu.quickScan"]))
    if problems:
        return problems
    if d.focus_to("^" + pattern(t["menu.clean"]), ("shift+Tab",), most=6) is None:
        return [session.problem("Shift+Tab never reached the panel's clean button")]
    mark = session.mark()
    session.key("space")
    headline = "^(" + "|".join(pattern(t[k]) for k in ("menu.allClean", "menu.deletedForGood", "menu.movedToTrash",
                                                        "menu.removedMixed")) + ")\\.?$"
    return removal_heard(session, "the tray's clean", mark, headline, "^" + re.escape(t["menu.scanAgain"]) + "$",
                         "^" + pattern(t["menu.clean"]))


def check(session):
    d = Driver(session)
    problems = []
    for part in (check_large_files, check_startup_items, check_uninstaller, check_smart_cleanup, check_tray):
        problems += part(session, d)
    return problems


if __name__ == "__main__":
    sys.exit(run(check, fixture=fixture, tray=True))
