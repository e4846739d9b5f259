#!/usr/bin/env python3
"""What Orca says of the choices before a removal and of what the app says
on its own, driven by keys as a blind user drives the app, in English and
in Spanish:
- Settings opened from the sidebar is said, and an automatic clean-up
  choice is heard with its group, what the group does and what a run does
  to the Trash;
- the tray panel's Clean says what goes for good after a Tab round and after
  the panel is closed and opened again, not only as the scan ends;
- ticking an application says what it changed in its support rows;
- no notification is ever said empty (after the Orphaned Files choice, as
  sections open);
- Smart Cleanup's result is said once: not again when the window gets the
  keys back from another window.

Every control is found by what Orca says of it, never by counting keys, and
every wait is for a condition, with a bound that only guards a hang.

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /usr/bin/python3 tests/App/OrcaHearingCheck.py <nimbral> <source dir>
It skips (77) only where Orca or its speech server is not installed."""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import OrcaRemovalsCheck as removals  # noqa: E402
from OrcaRemovalsCheck import CONTROLS, SAID, focus, focus_to, open_section, pattern, started, step  # noqa: E402
from OrcaSpeech import run, wait_for  # noqa: E402

APP = "Obsidian"
SUPPORT = "obsidian"


def fixture(home, language):
    """The removals' home (large files, launch items, an AppImage, a file
    already in the Trash) and a support folder of the AppImage found by its
    name alone."""
    removals.fixture(home, language)
    support = os.path.join(home, ".config", SUPPORT)
    os.makedirs(support, exist_ok=True)
    with open(os.path.join(support, "obsidian.json"), "wb") as f:
        f.write(b"\1" * 300000)


def counted(session, key, count=1):
    """The text of `key` for `count` items; a key missing from the tables
    gives a text nothing matches."""
    texts = session.texts
    text = texts.get(key + ".one") if count == 1 else None
    return text or texts.get(key, "\0missing %s\0" % key)


# A notification said with nothing after its role.
EMPTY = re.compile(r"(^|[.!?]\s+)notification\s*\.?\s*$")


def empty_said(session, mark):
    return [session.problem("an empty notification was said: %r" % t, mark) for t in session.said(mark) if EMPTY.search(t)]


def said_since(session, mark, wanted, seconds=None):
    """Whether every text of `wanted` was said from `mark` on (in any of the
    texts Orca said, each whole text of the tables matched as it is)."""
    def all_said():
        heard = "\n".join(session.said(mark))
        return all(w in heard for w in wanted)
    return wait_for(all_said, seconds) if seconds else wait_for(all_said)


def check_settings(session):
    t = session.texts
    start = session.mark()
    if not open_section(session, "settings"):
        return [session.problem("Settings was not said as it opened from the sidebar (Orca's focus: %r)"
                                % session.locus(), start)]
    problems = []
    daily = t["schedule.daily"]
    mark = session.mark()
    if focus_to(session, "^" + re.escape(daily) + "$") is None:
        return [session.problem("Tab never reached %r" % daily, mark)]
    # Never run: a run is due at once.
    wanted = [t["settings.auto.title"], t["settings.auto.detail"], counted(session, "settings.auto.dueNow")]
    if not said_since(session, mark, wanted):
        problems.append(session.problem("%r was heard without its group, what it does or what a run does (%r)"
                                        % (daily, wanted), mark))
    return problems + empty_said(session, start)


def check_tray(session):
    try:
        return tray_heard(session)
    finally:
        # The panel is put away whatever was heard: the next app must find
        # the keys free.
        session.key("Escape")


def tray_heard(session):
    t = session.texts
    start = session.mark()
    session.activate_tray()
    if session.wait_said("^" + re.escape(t["menu.quickScan"]), start) is None:
        return [session.problem("the tray panel opened without %r said" % t["menu.quickScan"], start)]
    wait_for(lambda: focus(session)[1] == t["menu.quickScan"])
    mark = session.mark()
    session.key("space")
    note = "(%s|%s)" % (pattern(counted(session, "menu.found.inTrash", 1)), pattern(counted(session, "menu.found.inTrash", 2)))
    clean = "^" + pattern(t["menu.clean"]) + "$"
    if session.wait_said(note, mark) is None:
        return [session.problem("the quick scan's result was said without what goes for good", mark)]
    if wait_for(lambda: re.search(clean, focus(session)[1])) is None:
        return [session.problem("the keys did not go on at the panel's Clean", mark)]
    problems = []
    # A Tab round.
    if step(session, "Tab") is None:
        return [session.problem("Tab went nowhere from Clean", mark)]
    mark = session.mark()
    if focus_to(session, clean, "Tab", most=6) is None:
        return [session.problem("Tab never came back round to Clean", mark)]
    if session.wait_said(note, mark) is None:
        problems.append(session.problem("after a Tab round, Clean was heard without what goes for good", mark))
    # Closed and opened again.
    if not session.close_panel():
        return problems + [session.problem("Escape did not put the panel away", mark)]
    mark = session.mark()
    session.activate_tray()
    if wait_for(lambda: re.search(clean, focus(session)[1])) is None \
            and focus_to(session, clean, "Tab", most=6) is None:
        return problems + [session.problem("the panel opened again without the keys reaching Clean", mark)]
    if session.wait_said(note, mark) is None:
        problems.append(session.problem("opened again, Clean was heard without what goes for good", mark))
    return problems + empty_said(session, start)


def check_uninstaller(session):
    t = session.texts
    start = session.mark()
    mark, problems = removals.start(session, "uninstaller", "uninst.cta")
    if mark is None:
        return problems
    if focus_to(session, "^" + re.escape(APP) + "$", most=30) is None:
        return [session.problem("Tab never reached the card of %s" % APP, mark)]
    # Open the card, tick its support row, back to the card, tick it: the
    # support row the user ticked goes back to waiting, and that is said.
    session.key("Right")
    row = step(session, "Down")
    if row is None or row[1] != SUPPORT:
        return [session.problem("Down did not reach the support row %r (%r)" % (SUPPORT, row), mark)]
    mark = session.mark()
    session.key("space")
    if session.wait_said(r"(?<!not )\bchecked\b", mark) is None:
        return [session.problem("ticking the support row was not heard", mark)]
    if step(session, "Up") is None:
        return [session.problem("Up did not go back to the card", mark)]
    mark = session.mark()
    session.key("space")
    changed = pattern(counted(session, "uninst.tick.alsoUnticked", 1))
    if session.wait_said(SAID + changed, mark) is None:
        problems.append(session.problem("ticking %s did not say what it changed in its support rows" % APP, mark))
    # The other list: nothing said empty.
    orphans = t["uninst.tab.orphans"]
    mark = session.mark()
    if focus_to(session, "^" + re.escape(orphans) + "$", "shift+Tab", most=12) is None:
        return problems + [session.problem("Shift+Tab never reached %r" % orphans, mark)]
    session.key("space")
    wait_for(lambda: "radio button" in " ".join(session.said(mark)) and len(session.said(mark)) > 1)
    # Anything the switch made Orca say comes before what the next key does.
    if step(session, "Tab") is None:
        problems.append(session.problem("Tab went nowhere after %r" % orphans, mark))
    return problems + empty_said(session, start)


def check_result_once(session):
    """Smart Cleanup's result, said as the clean ends, is not said again when
    the window gets the keys back from another window."""
    t = session.texts
    mark, problems = removals.start(session, "cleanup", "dash.smartScan")
    if mark is None:
        return problems
    clean = "^" + pattern(t["cleanup.clean"]) + "$"
    # The scan's results hand the keys on to the clean button.
    if wait_for(lambda: re.search(clean, focus(session)[1])) is None \
            and focus_to(session, clean, most=15) is None:
        return [session.problem("after the scan, the keys never reached the clean button", mark)]
    mark = session.mark()
    session.key("space")
    headline = "(" + "|".join(pattern(t[k]) for k in ("cleanup.done.allClean", "cleanup.done.freed",
                                                       "menu.movedToTrash", "menu.removedMixed")) + ")"
    if session.index_said(headline, mark) is None:
        return [session.problem("Smart Cleanup's result was never said", mark)]
    wait_for(lambda: focus(session)[0] in CONTROLS)
    # Another window takes the keys, then the app's window gets them back.
    window = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
    other = subprocess.Popen(["xmessage", "-center", "elsewhere"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def shown():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                   capture_output=True, text=True).stdout.split()
            return found[-1] if found else None
        elsewhere = wait_for(shown)
        if elsewhere is None:
            return [session.problem("the other window never showed", mark)]
        subprocess.run(["xdotool", "windowactivate", elsewhere], check=False)
        wait_for(lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                        text=True).stdout.strip() == elsewhere)
        back = session.mark()
        subprocess.run(["xdotool", "windowactivate", window], check=False)
        wait_for(lambda: focus(session)[0] in CONTROLS and len(session.said(back)) > 0)
        # Whatever Orca says of the window it came back to is said before
        # what the next key does.
        step(session, "Tab")
        again = [s for s in session.said(back) if re.search(headline, s)]
        if again:
            problems.append(session.problem("the result was said again when the window got the keys back", back))
    finally:
        other.kill()
        other.wait()
    return problems


def check(session):
    started(session)
    problems = []
    for part in (check_settings, check_uninstaller, check_result_once, check_tray):
        problems += part(session)
    return problems


if __name__ == "__main__":
    sys.exit(run(check, fixture=fixture, tray=True))
