#!/usr/bin/env python3
"""What Orca says around each removal, driven by keys as a blind user drives
the app, in English and in Spanish: Large Files removals that leave two rows
and then none, Startup Items removals by Tab and by Delete, an uninstall, a
Smart Cleanup whose Trash holds items, and the tray panel's Quick Scan.
Before a clean, what goes for good is heard with the clean button; each
result is said once, at once, with Orca's focus then on a control that is
still there and can act; a later visit to that control reads it alone.

Every control is found by what Orca says of it, never by counting keys, and
every wait is for a condition, with a bound that only guards a hang.

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a /usr/bin/python3 tests/App/OrcaRemovalsCheck.py <nimbral> <source dir>
It skips (77) only where Orca or its speech server is not installed."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from OrcaSpeech import AGAIN, HANG, run, wait_for  # noqa: E402

# Largest first, as the list shows them.
BIG_FILES = (("Holiday Film.mkv", 120), ("Beach Trip.mkv", 110), ("Old Backup.iso", 100))
STARTUP = (("Sync Helper", "sync-helper.desktop", "--sync"), ("Mail Notifier", "mail-notifier.desktop", "--mail"))
APPIMAGE = "Obsidian-1.4.16.AppImage"
TRASHED = "old-report.pdf"


def allocated(path, megabytes):
    """A file that holds its blocks (the finders count blocks, not length)."""
    fd = os.open(path, os.O_CREAT | os.O_WRONLY, 0o644)
    try:
        os.posix_fallocate(fd, 0, megabytes * 1000 * 1000)
    finally:
        os.close(fd)


def fixture(home, language):
    """Three large files, two launch items, an AppImage and a file already in
    the Trash; Smart Cleanup's caches come with the throw-away home."""
    videos = os.path.join(home, "Videos")
    os.makedirs(videos, exist_ok=True)
    for name, megabytes in BIG_FILES:
        allocated(os.path.join(videos, name), megabytes)
    autostart = os.path.join(home, ".config", "autostart")
    os.makedirs(autostart, exist_ok=True)
    for label, file, argument in STARTUP:
        with open(os.path.join(autostart, file), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=/usr/bin/true %s\n" % (label, argument))
    apps = os.path.join(home, "Applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, APPIMAGE), "wb") as f:
        f.write(b"\x7fELF" + b"\0" * 60000)
    os.chmod(os.path.join(apps, APPIMAGE), 0o755)
    trash = os.path.join(home, ".local", "share", "Trash")
    os.makedirs(os.path.join(trash, "files"), exist_ok=True)
    os.makedirs(os.path.join(trash, "info"), exist_ok=True)
    allocated(os.path.join(trash, "files", TRASHED), 3)
    with open(os.path.join(trash, "info", TRASHED + ".trashinfo"), "w") as f:
        f.write("[Trash Info]\nPath=%s\nDeletionDate=2026-01-02T03:04:05\n" % os.path.join(home, "Documents", TRASHED))


def pattern(text):
    """A text of the string tables as a pattern its filled form matches."""
    out = ""
    for part in re.split(r"(%\d\$@|%@|%lld|%d|%%)", text):
        out += {"%@": ".+?", "%lld": r"[\d.,\s]+?", "%d": r"[\d.,\s]+?", "%%": "%"}.get(
            part, ".+?" if re.fullmatch(r"%\d\$@", part) else re.escape(part))
    return out


def counted(session, key, count):
    """The key's text for `count` items (its ".one" form for one)."""
    return session.texts.get(key + ".one", session.texts[key]) if count == 1 else session.texts[key]


# Orca says a notification that shows with its role first.
SAID = "^(?:notification )?"
# A byte figure as the app writes it, in either language.
BYTES = r"\d[\d.,]* (?:bytes|KB|MB|GB|TB)"
# The roles of what the keys can act on.
CONTROLS = ("push button", "check box", "list", "list item", "radio button", "slider", "toggle button", "page tab")


def focus(session):
    """Orca's focus now, as (role, name)."""
    role, _, name = (session.locus() or "").partition(" | ")
    return role, name


def app_has_focus(session):
    """Whether a control of the app holds the keys, as the app itself tells
    (not as Orca last heard)."""
    import pyatspi
    from AtSpiSidebarCheck import find_app, walk
    app = find_app(pyatspi, session.app.pid, time.monotonic() + HANG, session.app)
    for node in walk(app):
        try:
            if node.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_APPLICATION) \
                    and node.getState().contains(pyatspi.STATE_FOCUSED):
                return True
        except Exception:
            continue
    return False


def started(session):
    """Waits until Orca's focus is on the app's window or a control in it,
    then, on the window, Tabs into it until a control has the keys: the
    window may be shown and active before its content takes keys. True once
    a control has them."""
    if wait_for(lambda: focus(session)[0] in CONTROLS + ("frame",)) is None:
        return False
    speech = session.harness.speech
    for attempt in range(10):
        if focus(session)[0] in CONTROLS:
            return True
        if attempt % 3 == 2:
            # Keys that went nowhere: the window is given the keyboard again.
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(session.app.pid)],
                                   capture_output=True, text=True).stdout.split()
            if shown:
                subprocess.run(["xdotool", "windowactivate", "--sync", shown[-1]], check=False,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        speech.refresh()
        released = len(speech.released)
        session.key("Tab")
        # The app hands each key to Orca before it takes it in, so once Orca
        # is done with the Tab the app has taken it: the app then tells
        # whether a control has the keys, and Orca is waited for if one has.
        # A Tab Orca never hears went to no window of the app: sent again.
        if wait_for(lambda: focus(session)[0] in CONTROLS or speech.released_since(released, "Tab"), AGAIN) is None:
            continue
        if focus(session)[0] in CONTROLS or app_has_focus(session):
            return wait_for(lambda: focus(session)[0] in CONTROLS) is not None
    return focus(session)[0] in CONTROLS


def loci(session):
    session.mark()
    return session.harness.speech.loci


def step(session, key):
    """Presses `key` and waits until Orca's focus moved: (role, name, how
    many texts Orca had said once it spoke of the new focus), or None."""
    mark = session.mark()
    before = session.locus()
    session.key(key)

    def moved():
        return next(((count, locus) for count, locus in loci(session)[mark.loci:] if locus != before), None)
    now = wait_for(moved)
    if now is None:
        return None
    role, _, name = now[1].partition(" | ")
    return role, name, now[0]


def focus_to(session, accept, key="Tab", most=40, heard=True):
    """Presses `key` until Orca's focus is on a control whose name `accept`
    (a pattern) takes, or, with `heard`, Orca says such a name as it gets
    there (a list that takes the keys speaks of its current row): (role,
    name, count) as `step` gives it, or None."""
    for _ in range(most):
        mark = session.mark()
        found = step(session, key)
        if found is None:
            return None
        if re.search(accept, found[1]) or (heard and any(
                re.search(accept, t.rstrip(".")) for t in said_between(session, mark, found[2]))):
            return found
    return None


def open_section(session, section):
    """Opens a section from the sidebar by keys: to the sidebar, Home, Down
    until Orca says the section's row, Enter, and its name said."""
    t = session.texts
    rows = {v for k, v in t.items() if k.startswith("section.") and k.count(".") == 1}
    want = t["section." + section]
    role, name = focus(session)
    if name not in rows and name != t["a11y.sections"]:
        # By where Orca's focus is, not by what it says: a screen's own list
        # may bear its section's name (Large Files).
        if focus_to(session, "^(%s)$" % "|".join(re.escape(r) for r in rows | {t["a11y.sections"]}), "shift+Tab",
                    heard=False) is None:
            return False
    session.key("Home")
    if wait_for(lambda: focus(session)[1] == t["section.dashboard"]) is None:
        return False
    for _ in range(len(rows)):
        if focus(session)[1] == want:
            break
        if step(session, "Down") is None:
            return False
    else:
        return False
    mark = session.mark()
    session.key("Return")
    return session.wait_said(SAID + re.escape(want) + r"\.?$", mark) is not None


def start(session, section, button):
    """Opens `section` by keys, Tabs to its button (a key of the string
    tables) and presses it: the mark before the press, or the problem."""
    mark = session.mark()
    if not open_section(session, section):
        return None, [session.problem("%s could not be opened by keys (Orca's focus: %r)" % (section, session.locus()),
                                      mark)]
    if focus_to(session, "^" + re.escape(session.texts[button]) + "$") is None:
        return None, [session.problem("Tab never reached %r" % session.texts[button], mark)]
    mark = session.mark()
    session.key("space")
    return mark, []


def said_between(session, start, end):
    return session.said(0)[start:end]


def removal_heard(session, label, mark, result, live, gone, away="Tab", back="shift+Tab"):
    """Problems unless `result` (a pattern) was said from `mark` on, once,
    while Orca's focus was on a control (`live`, a pattern of its name, when
    given) that is not what went (`gone`, a pattern of its name); unless
    `away` (Tab, or an arrow where the control is a row of a list with
    nothing else to Tab to) goes on from that control; and unless a later
    visit to it (by `back`) reads it without the result. The control as
    (role, name)."""
    flags, _, bare = result.rpartition("(?m)")
    said_alone = flags + ("(?m)" if _ else "") + SAID + "(?:" + bare + ")"
    index = session.index_said(said_alone, mark)
    if index is None:
        return None, [session.problem("%s: the result was never said" % label, mark)]
    # Orca notes its focus after it has spoken of an event: the focus the
    # result was said on is the first noted after it.
    noted = wait_for(lambda: next((locus for count, locus in loci(session)[mark.loci:] if count > index), None))
    role, _, name = (noted or "").partition(" | ")
    problems = []
    if role not in CONTROLS or re.search(gone, name) or (live is not None and not re.search(live, name)):
        problems.append(session.problem("%s: as the result was said, Orca's focus was on %r" % (label, noted), mark))
    # Keys that moved to another control are heard arriving there: its name
    # said no later than the result. Keys that stayed on the same control
    # (Orca's focus never went on, even if the control was renamed) need no
    # word.
    moved = any(at >= mark.loci for at, _ in session.harness.speech.moves)
    if noted and moved and not any(t.startswith(name) for t in said_between(session, mark, index + 1)):
        problems.append(session.problem("%s: the keys went on at %r, never said with the result" % (label, noted), mark))
    # Away, and back.
    if step(session, away) is None:
        return None, problems + [session.problem("%s: after the result, %s reached nothing" % (label, away), mark)]
    again = session.mark()
    if focus_to(session, "^" + re.escape(name) + "$", back, most=8) is None:
        return None, problems + [session.problem("%s: %s never came back to %r" % (label, back, name), mark)]
    # Whatever Orca says of that visit is said once it has spoken of the next.
    fence = step(session, away)
    if fence is None:
        return None, problems + [session.problem("%s: %s from %r reached nothing" % (label, away, name), again)]
    said = said_between(session, mark, fence[2])
    visit = said_between(session, again, fence[2])
    print("%s, %s: Orca said %r; at a later visit: %r" % (session.language, label,
                                                            said_between(session, mark, again), visit))
    times = sum(1 for t in said if re.search(result, t))
    if times != 1:
        problems.append(session.problem("%s: the result was said %d times" % (label, times), mark))
    if any(re.search(result, t) for t in visit):
        problems.append(session.problem("%s: a later visit to %r reads the result again" % (label, name), again))
    return (role, name), problems


def check_large_files(session):
    t = session.texts
    mark, problems = start(session, "largeFiles", "large.scan")
    if problems:
        return problems
    first = BIG_FILES[0][0]
    if session.wait_said("^" + re.escape(first), mark) is None or wait_for(lambda: focus(session)[1] == first) is None:
        return [session.problem("the scan by keys never reached %r" % first, mark)]
    # The row says that Enter shows the file.
    hint = "^" + pattern(t["large.row.a11y"]) + "$"
    if session.wait_said(hint, mark) is None:
        problems.append(session.problem("the row of %r never said how to show it" % first, mark))
    moved = pattern(t["large.moveToTrash"]).replace(r"[\d.,\s]+?", r"\d+")
    gone = []
    # One file with two left, then the two: the list empties.
    for count, names, live in ((1, [first], None), (2, [n for n, _ in BIG_FILES[1:]], "^" + re.escape(t["large.scan"]) + "$")):
        for name in names:
            if focus(session)[1] != name and focus_to(session, "^" + re.escape(name) + "$", "Down", most=4) is None \
                    and focus_to(session, "^" + re.escape(name) + "$", "Up", most=4) is None:
                return problems + [session.problem("the arrows never reached the row of %r" % name)]
            session.key("space")
        button = "^" + moved.replace(r"\d+", str(count)) + "$"
        if focus_to(session, button, "shift+Tab", most=10) is None:
            return problems + [session.problem("after ticking %r, Shift+Tab never reached the move button" % names)]
        mark = session.mark()
        session.key("space")
        gone += names
        control, more = removal_heard(session, "Large Files, %d removed, %d left" % (count, len(BIG_FILES) - len(gone)),
                                      mark, pattern(counted(session, "large.done", count)), live,
                                      "^(" + "|".join(re.escape(n) for n in gone) + ")$|" + moved)
        problems += more
        if control is None or more:
            return problems
        if count == 1 and not focus_to(session, "^" + re.escape(BIG_FILES[1][0]) + "$", "Tab", most=30):
            return problems + [session.problem("the rows left were never reached by Tab")]
    return problems


def check_startup_items(session):
    t = session.texts
    mark, problems = start(session, "startup", "startup.cta")
    if problems:
        return problems
    labels = [label for label, _, _ in STARTUP]
    card = "^(" + "|".join(re.escape(label) for label in labels) + ")$"
    if session.wait_said(card[:-1] + r"\.?$", mark) is None:
        return [session.problem("the scan by keys never reached a card", mark)]
    # A card says what it holds and how to act on it.
    if session.wait_said("^" + pattern(t["startup.card.a11y"]) + "$", mark) is None:
        problems.append(session.problem("a card never said how to act on it", mark))
    # Its Remove button by Tab, past its reveal button.
    wait_for(lambda: re.search(card, focus(session)[1]))
    label = focus(session)[1]
    tabbed = session.mark()
    remove = "^" + re.escape(t["startup.remove"]) + "$"
    if focus_to(session, remove, "Tab", most=3) is None:
        return problems + [session.problem("Tab from the card of %r never reached its Remove" % label, tabbed)]
    if not any(re.search("^" + re.escape(t["a11y.reveal"]), s) for s in session.said(tabbed)):
        problems.append(session.problem("Tab from the card passed no reveal button", tabbed))
    mark = session.mark()
    session.key("space")
    done = pattern(t["startup.done.trashed"]).replace(".+?", re.escape(label), 1)
    other = next(lb for lb in labels if lb != label)
    control, more = removal_heard(session, "Startup Items by Tab", mark, done, "^" + re.escape(other) + "$",
                                  "^" + re.escape(label) + "$|" + remove)
    problems += more
    if control is None or more:
        return problems
    # Delete on the card left removes it, as its Remove button does; with
    # no card left, the keys go on at the section's row of the sidebar.
    if focus(session)[1] != other and focus_to(session, "^" + re.escape(other) + "$", "shift+Tab", most=4) is None:
        return problems + [session.problem("Shift+Tab never came back to the card of %r" % other)]
    mark = session.mark()
    session.key("Delete")
    done = pattern(t["startup.done.trashed"]).replace(".+?", re.escape(other), 1)
    return problems + removal_heard(session, "Startup Items by Delete", mark, done,
                                    "^" + re.escape(t["section.startup"]) + "$", "^" + re.escape(other) + "$",
                                    away="Up", back="Down")[1]


def check_uninstaller(session):
    t = session.texts
    mark, problems = start(session, "uninstaller", "uninst.cta")
    if problems:
        return problems
    if focus_to(session, "^Obsidian", most=12) is None:
        return [session.problem("Tab never reached the AppImage's card", mark)]
    session.key("space")
    uninstall = "^" + pattern(t["uninst.uninstall"])
    if focus_to(session, uninstall, "shift+Tab", most=12) is None:
        return [session.problem("Shift+Tab never reached the uninstall button", mark)]
    mark = session.mark()
    session.key("space")
    done = pattern(counted(session, "uninst.done.apps", 1)) + " " + \
        pattern(t.get("uninst.done.inTrashAlone.one", t["uninst.done.inTrash.one"])) + "$"
    return removal_heard(session, "Uninstaller", mark, done, None, "^Obsidian|" + uninstall[1:])[1]


def check_smart_cleanup(session):
    t = session.texts
    mark, problems = start(session, "cleanup", "dash.smartScan")
    if problems:
        return problems
    clean = "^" + pattern(t["cleanup.clean"]) + "$"
    # The scan's results hand the keys on to the clean button.
    if wait_for(lambda: re.search(clean, focus(session)[1]), HANG) is None \
            and focus_to(session, clean, most=15) is None:
        return [session.problem("after the scan, the keys never reached the clean button", mark)]
    arrived = next(count for count, locus in reversed(loci(session)) if not re.search(clean, locus.partition(" | ")[2]))
    # Heard with it, before the clean: what of it goes for good.
    note = "^" + pattern(t["cleanup.forGood"]).replace(".+?", BYTES, 1) + r"\.?$"
    if session.wait_said(note, mark) is None or not any(re.search(note, s) for s in session.said(arrived)):
        problems.append(session.problem("the clean button was heard without what it deletes for good", mark))
    else:
        print("%s, Smart Cleanup before the clean: Orca said %r" % (session.language, session.said(arrived)))
    if not re.search(clean, focus(session)[1]) and focus_to(session, clean, "shift+Tab", most=15) is None:
        return problems + [session.problem("Shift+Tab never came back to the clean button", mark)]
    mark = session.mark()
    session.key("space")
    headline = "^(" + "|".join(pattern(t[k]) for k in ("cleanup.done.allClean", "cleanup.done.freed",
                                                        "menu.movedToTrash", "menu.removedMixed")) + ")\\.?$"
    return problems + removal_heard(session, "Smart Cleanup", mark, headline[1:],
                                    "^(" + re.escape(t["cleanup.scanAgain"]) + "|" + re.escape(t["reclaim.done.review"]) + ")$",
                                    clean)[1]


def check_tray(session):
    t = session.texts
    mark = session.mark()
    session.activate_tray()
    if session.wait_said("^" + re.escape(t["menu.quickScan"]), mark) is None:
        return [session.problem("the tray panel opened without %r said" % t["menu.quickScan"], mark)]
    wait_for(lambda: focus(session)[1] == t["menu.quickScan"])
    mark = session.mark()
    session.key("space")
    control, problems = removal_heard(session, "the tray's Quick Scan", mark, "(?m)^" + pattern(t["menu.found"]) + r"\.?$",
                                      "^(" + pattern(t["menu.clean"]) + "|" + re.escape(t["menu.open"]) + ")$",
                                      "^" + re.escape(t["menu.quickScan"]))
    if control is None or problems:
        return problems
    if not re.search("^" + pattern(t["menu.clean"]) + "$", focus(session)[1]) \
            and focus_to(session, "^" + pattern(t["menu.clean"]) + "$", "shift+Tab", most=6) is None:
        return [session.problem("Shift+Tab never reached the panel's clean button")]
    mark = session.mark()
    session.key("space")
    headline = "(" + "|".join(pattern(t[k]) for k in ("menu.allClean", "menu.deletedForGood", "menu.movedToTrash",
                                                       "menu.removedMixed")) + ")\\.?$"
    return removal_heard(session, "the tray's clean", mark, headline, "^" + re.escape(t["menu.scanAgain"]) + "$",
                         "^" + pattern(t["menu.clean"]))[1]


def check(session):
    started(session)
    problems = []
    for part in (check_large_files, check_startup_items, check_uninstaller, check_smart_cleanup, check_tray):
        problems += part(session)
    return problems


if __name__ == "__main__":
    sys.exit(run(check, fixture=fixture, tray=True))
