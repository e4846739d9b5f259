#!/usr/bin/env python3
"""What Orca says of the choices a user makes before a removal, driven by
keys as a blind user drives the app, in English and in Spanish:
- an application card of the Uninstaller: read with its support files and
  the screen's hint; opened by Right, which is said; a support file reached
  by Down, read by its name, its folder (short) and its size; ticked by
  Space, which is said;
- Duplicates: the folder button is read by its own name again after the
  folder chooser closes; a copy is read by its name and its folder, with
  whether it will be removed or kept, never by its whole path.

Each control is found by what Orca says of it, never by counting keys.

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a /usr/bin/python3 tests/App/OrcaChoicesCheck.py <nimbral> <source dir>
It skips (77) only where Orca or its speech server is not installed."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from OrcaSpeech import run, wait_for  # noqa: E402

SECTIONS = ("dashboard", "aiAdvisor", "cleanup", "browser", "mail", "photos", "privacy", "duplicates",
            "largeFiles", "diskMap", "adware", "uninstaller", "startup")
APP = "Obsidian"
APPIMAGE = "Obsidian-1.4.16.AppImage"
SUPPORT = "obsidian"
COPY = "report.pdf"
COPY_FOLDERS = ("Documents", "Downloads")


def fixture(home, language):
    """An AppImage with one support file found by its name alone, and one
    file in two folders."""
    apps = os.path.join(home, "Applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, APPIMAGE), "wb") as f:
        f.write(b"\x7fELF" + b"\0" * 60000)
    os.chmod(os.path.join(apps, APPIMAGE), 0o755)
    support = os.path.join(home, ".config", SUPPORT)
    os.makedirs(support, exist_ok=True)
    with open(os.path.join(support, "obsidian.json"), "wb") as f:
        f.write(b"\1" * 3000000)
    content = bytes(range(256)) * 8000
    for age, folder in enumerate(COPY_FOLDERS):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
        path = os.path.join(home, folder, COPY)
        with open(path, "wb") as f:
            f.write(content)
        # The copy in Documents is the older one.
        os.utime(path, (1700000000 + age * 1000, 1700000000 + age * 1000))


def filled(text, *args):
    """A format of the string tables filled with `args`, positional or not,
    as a pattern (an argument given as None matches any text)."""
    parts = re.split(r"(%\d\$@|%\d\$lld|%@|%lld)", text)
    out = ""
    n = 0
    for part in parts:
        m = re.fullmatch(r"%(?:(\d)\$)?(@|lld)", part)
        if not m:
            out += re.escape(part)
            continue
        arg = args[int(m.group(1)) - 1] if m.group(1) else args[n]
        n += 1
        out += ".+?" if arg is None else re.escape(str(arg))
    return out


def open_section(session, section):
    """Opens `section` from the sidebar: to the sidebar by Tab, Down until
    Orca names the section's row, Enter. False if it was never reached."""
    t = session.texts
    rows = [t["section." + name] for name in SECTIONS]
    want = t["section." + section]
    role, _, name = (session.locus() or "").partition(" | ")
    if not (role in ("list", "list item") and (name in rows or name == t["a11y.sections"])):
        found = session.move_to("Tab", lambda r, n: r in ("list", "list item") and (n in rows or n == t["a11y.sections"]))
        if found is None:
            return False
        name = found[1]
    if name != want:
        # Up first when the row is above: Home is a move Orca may not name.
        key = "Down" if name not in rows or rows.index(name) < rows.index(want) else "Up"
        if session.move_to(key, lambda r, n: n == want, len(rows) + 2) is None:
            return False
    session.key("Return")
    return True


def scan(session, cta):
    """Presses the screen's scan button, found by Tab; true once the keys
    went on from it (the results took its place)."""
    if session.move_to("Tab", lambda r, n: n == cta, 20) is None:
        return False
    button = "push button | " + cta
    session.key("space")
    return wait_for(lambda: session.locus() not in (None, button)) is not None


def check_uninstaller(session):
    t = session.texts
    if not open_section(session, "uninstaller"):
        return [session.problem("the sidebar never reached the Uninstaller")]
    mark = session.mark()
    if not scan(session, t["uninst.cta"]):
        return [session.problem("the applications were never listed", mark)]

    # The card: its size, its support files with how many are ticked, and
    # the screen's hint.
    card = session.move_to("Tab", lambda r, n: n == APP, 30)
    if card is None:
        return [session.problem("Tab never reached the card of %s" % APP, mark)]
    problems = []
    heard = " ".join(card[2])
    leftovers = filled(t["uninst.card.leftovers"], 1, 0)
    for fragment, what in ((leftovers, "its support files"), (re.escape(t["uninst.hint"]), "the screen's hint")):
        if not re.search(fragment, heard):
            problems.append(session.problem("the card was read without %s (%r)" % (what, fragment), mark))

    # Right opens it, and says so.
    mark = session.mark()
    session.key("Right")
    opened = filled(t["uninst.card.opened"], APP, 1, 0)
    if session.wait_said(opened, mark) is None:
        problems.append(session.problem("opening the card was not said (%r)" % opened, mark))

    # Down reaches the support file, read by its name, folder and size.
    mark = session.mark()
    row = session.press("Down")
    if row is None or row[1] != SUPPORT:
        return problems + [session.problem("Down did not reach the support file %r (focus: %r)" % (SUPPORT, row), mark)]
    spoken = filled(t["uninst.leftover.spoken"], None, "~/.config", None)
    if session.wait_said(spoken, mark) is None:
        problems.append(session.problem("the support file was not read with its folder and size (%r)" % spoken, mark))
    elif session.wait_said("not checked", mark) is None:
        problems.append(session.problem("the support file was read without its tick", mark))

    # Space ticks it, and the tick is heard.
    mark = session.mark()
    session.key("space")
    if session.wait_said(r"(?<!not )\bchecked\b", mark) is None:
        problems.append(session.problem("ticking the support file was not heard", mark))
    return problems


def check_duplicates(session):
    t = session.texts
    if not open_section(session, "duplicates"):
        return [session.problem("the sidebar never reached Duplicates")]
    problems = []

    # The folder chooser, opened and closed: the button is read again.
    change = t["a11y.changeScanFolder"]
    if session.move_to("Tab", lambda r, n: n == change, 20) is None:
        return [session.problem("Tab never reached %r" % change)]
    button = "push button | " + change
    session.key("space")
    if wait_for(lambda: session.locus() not in (None, button)) is None:
        return [session.problem("the folder chooser never took the keys")]
    mark = session.mark()
    session.key("Escape")
    at = session.index_said("^" + re.escape(change), mark)
    if wait_for(lambda: session.locus() == button) is None or at is None:
        problems.append(session.problem("the folder button was not read after the chooser closed (focus: %r)"
                                        % session.locus(), mark))
    # Then what it says of itself (the folder), not the screen's title.
    elif wait_for(lambda: len(session.said(0)) > at + 1) is None \
            or t["dup.hero.title"] in session.said(0)[at + 1]:
        problems.append(session.problem("the folder button was read with the screen's title", mark))

    # A scan finds the two copies; a copy is read by name and folder, with
    # its fate.
    mark = session.mark()
    if not scan(session, t["dup.cta"]):
        return problems + [session.problem("the duplicates were never listed", mark)]
    if session.move_to("Tab", lambda r, n: n == COPY, 30) is None:
        return problems + [session.problem("Tab never reached the group of %r" % COPY, mark)]
    # Right opens the group (it does nothing to an open one).
    session.key("Right")
    fates = {t["dup.copy.removed"], t["dup.copy.kept"]}
    read = [re.compile(filled(t["dup.copy.spoken"], "~/" + folder, fate)) for folder in COPY_FOLDERS for fate in fates]
    seen = {}
    # Both copies have the same name: each Down is told by what is read of it.
    for _ in range(4):
        mark = session.mark()
        session.key("Down")
        said = session.wait_said(lambda s: any(r.search(s) for r in read), mark)
        if said is None:
            problems.append(session.problem("a copy was not read by its folder and fate", mark))
            break
        heard = session.said(mark)
        if not any(re.match(re.escape(COPY) + r"\b", s) for s in heard):
            problems.append(session.problem("a copy was not read by its name", mark))
        if session.home in " ".join(heard):
            problems.append(session.problem("a copy was read by its whole path", mark))
        seen[next(f for f in COPY_FOLDERS if "~/" + f in said)] = said
        if len(seen) == len(COPY_FOLDERS):
            break
    if not problems and len(seen) != len(COPY_FOLDERS):
        problems.append(session.problem("Down did not reach both copies (heard: %r)" % seen))
    elif not problems:
        # The oldest copy stays; the other goes.
        if t["dup.copy.kept"] not in seen["Documents"] or t["dup.copy.removed"] not in seen["Downloads"]:
            problems.append(session.problem("the copies' fates were not said as they are: %r" % seen))
    return problems


if __name__ == "__main__":
    sys.exit(run([check_uninstaller, check_duplicates], fixture=fixture))
