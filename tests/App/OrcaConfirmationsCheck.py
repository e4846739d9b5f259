#!/usr/bin/env python3
"""What Orca says, in English and in Spanish, to a user who drives the app by
keys alone:
- Tab into the sidebar names the open section; Enter on a row names the
  section it opened;
- the confirmation of an orphan removal says its question, each name it
  shows, "and N more" and its warning before its first button; Escape
  moves nothing;
- the Shredder's file chooser is titled by its purpose, and once it closes
  on the files picked, the keys are back on Add Files, which says what was
  added;
- the Shredder's confirmation says its question, each name it shows, "and N
  more" and its warning before its first button; Escape shreds nothing.

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a /usr/bin/python3 OrcaConfirmationsCheck.py <nimbral> <source dir>"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from OrcaSpeech import run, wait_for  # noqa: E402

# Seven picks and seven orphans: five are named, "and 2 more" follow.
PICKS = ["pick-%d.txt" % i for i in range(1, 8)]
# Orphans are listed largest first.
ORPHANS = [("com.gone.tool%d.conf" % i, 80000 - i * 5000) for i in range(1, 8)]


def fixture(home, language):
    documents = os.path.join(home, "Documents")
    os.makedirs(documents)
    for i, name in enumerate(PICKS):
        with open(os.path.join(documents, name), "wb") as f:
            f.write(b"x" * (1000 * (i + 1)))
    config = os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    # Support files of applications that are not installed.
    for name, size in ORPHANS:
        with open(os.path.join(config, name), "wb") as f:
            f.write(b"x" * size)


def pattern(text):
    """A format of the string tables as a pattern its filled texts match."""
    out = ""
    for part in re.split(r"(%@|%lld|%%)", text):
        out += {"%@": ".+?", "%lld": r"[\d.,\s]+", "%%": "%"}.get(part, re.escape(part))
    return out


def named(session, key, count):
    """The text of a counted key for `count` items."""
    one = key + ".one"
    return one if count == 1 and one in session.texts else key


def in_order(spoken, pieces):
    """The pieces (patterns) that `spoken` does not say, in that order."""
    at = 0
    missing = []
    for piece in pieces:
        m = re.compile(piece).search(spoken, at)
        if m is None:
            missing.append(piece)
        else:
            at = m.end()
    return missing


def in_sidebar(session):
    sections = session.texts["a11y.sections"]
    titles = {v for k, v in session.texts.items() if k.startswith("section.")}
    return lambda role, name: (role == "list" and name == sections) or (role == "list item" and name in titles)


def open_row(session, key, section, most=19):
    """Moves the sidebar's cursor with `key` to `section`'s row; its name."""
    want = session.texts["section." + section]
    return want if session.move_to(key, lambda role, name: role == "list item" and name == want, most) else None


def check_sidebar(session, section):
    """Tab into the sidebar names the open section; Enter on `section`'s
    row names the section it opened."""
    problems = []
    t = session.texts
    reached = session.move_to("Tab", in_sidebar(session))
    if reached is None:
        return [session.problem("Tab never reached the sidebar")]
    if not any(t["section.dashboard"] in said for said in reached[2]):
        problems.append(session.problem("Tab into the sidebar did not name the open section %r (it said %r)"
                                        % (t["section.dashboard"], reached[2])))
    want = open_row(session, "Down", section)
    if want is None:
        return problems + [session.problem("Down never reached the row of %r" % section)]
    mark = session.mark()
    session.key("Return")
    if session.wait_said(lambda said: want in said, mark) is None:
        problems.append(session.problem("Enter on %r did not say the section it opened" % want, mark))
    return problems


def choose(session, typed):
    """Space on Add Files, then `typed` in the chooser's name field and
    Return; what Orca said from the Space on, once its focus is back on Add
    Files (None if it never was)."""
    mark = session.mark()
    if session.press("space") is None:
        return None
    session.type(typed)
    session.key("Return")
    back = "push button | " + session.texts["shred.addFiles"]
    if wait_for(lambda: session.locus() == back) is None:
        return None
    return session.said(mark)


def chooser_adds(session):
    """Space on Add Files opens a chooser titled by its purpose; the picks
    typed in it come back said by Add Files."""
    t = session.texts
    problems = []
    if session.move_to("Tab", lambda role, name: name == t["shred.addFiles"]) is None:
        return [session.problem("Tab never reached %r" % t["shred.addFiles"])]
    # One file by its path: the chooser opens in home.
    mark = session.mark()
    said = choose(session, os.path.join(session.home, "Documents", PICKS[0]))
    title = t["shred.addFiles.title"]
    if said is None:
        return [session.problem("the keys did not go back to %r after a pick" % t["shred.addFiles"], mark)]
    if not any(title in text for text in said):
        problems.append(session.problem("the chooser opened without its title %r" % title, mark))
    # The rest by their names: the chooser opens where the last pick was.
    mark = session.mark()
    said = choose(session, " ".join('"%s"' % name for name in PICKS[1:]))
    if said is None:
        return problems + [session.problem("the keys did not go back to %r after a pick" % t["shred.addFiles"], mark)]
    rest = PICKS[1:]
    names = ", ".join(rest[:5]) + " " + session.text("shred.confirm.more", len(rest) - 5)
    added = session.text(named(session, "shred.added", len(rest)), names)
    if not any(added in text for text in said):
        problems.append(session.problem("what was added was not said: %r" % added, mark))
    return problems


def confirmation(session, opener, question, names, more, warning, kept):
    """Space on `opener` opens a question that says `question`, each of
    `names`, `more` and `warning` before its first button; Escape leaves
    every path of `kept` in place."""
    problems = []
    mark = session.mark()
    focus = session.press("space")
    if focus is None:
        return [session.problem("Space on %r opened no question" % opener, mark)]
    said = session.said(mark)
    button = next((i for i, text in enumerate(said) if text.startswith(focus[1])), len(said))
    before = "\n".join(said[:button])
    missing = in_order(before, [question] + [re.escape(n) for n in names] + [re.escape(more), re.escape(warning)])
    if missing:
        problems.append(session.problem("before its first button %r, the question did not say %r in order"
                                        % (focus[1], missing), mark))
    mark = session.mark()
    if session.press("Escape") is None:
        problems.append(session.problem("Escape did not close the question", mark))
    for path in kept:
        if not os.path.exists(path):
            problems.append("%s: %s went though the question was cancelled" % (session.language, path))
    return problems


def check_shredder(session):
    t = session.texts
    problems = check_sidebar(session, "shredder")
    problems += chooser_adds(session)
    if session.locus() != "push button | " + t["shred.addFiles"]:
        return problems
    shred = t["shred.cta"].split("%")[0]
    reached = session.move_to("shift+Tab", lambda role, name: role == "push button" and name.startswith(shred))
    if reached is None:
        return problems + [session.problem("Shift+Tab never reached the %r button" % shred)]
    count = len(PICKS)
    return problems + confirmation(
        session, reached[1], pattern(session.text(named(session, "shred.confirm.title", count), count)), PICKS[:5],
        session.text("shred.confirm.more", count - 5), t["shred.confirm.message"],
        [os.path.join(session.home, "Documents", n) for n in PICKS])


def check_orphans(session):
    """On the Uninstaller, opened from the sidebar: scan, the orphans' tab,
    Remove, and the question."""
    t = session.texts
    problems = check_sidebar(session, "uninstaller")
    if session.move_to("Tab", lambda role, name: name == t["uninst.cta"]) is None:
        return problems + [session.problem("Tab never reached %r" % t["uninst.cta"])]
    session.key("space")
    if session.move_to("Tab", lambda role, name: name == t["uninst.tab.orphans"]) is None:
        return problems + [session.problem("Tab never reached the %r tab after the scan" % t["uninst.tab.orphans"])]
    session.key("space")
    # Each orphan ticked, as Space on its row does.
    if session.move_to("Tab", lambda role, name: role == "check box" and name == ORPHANS[0][0]) is None:
        return problems + [session.problem("Tab never reached the first orphan's row")]
    for i in range(len(ORPHANS)):
        session.key("space")
        if i + 1 < len(ORPHANS) and session.press("Down") is None:
            return problems + [session.problem("Down never reached the orphan after %r" % ORPHANS[i][0])]
    remove = t["uninst.remove"].split("%")[0]
    reached = session.move_to("Tab", lambda role, name: role == "push button" and name.startswith(remove))
    if reached is None:
        return problems + [session.problem("Tab never reached the %r button" % remove)]
    count = len(ORPHANS)
    return problems + confirmation(session, reached[1], pattern(t["uninst.confirm.title"]), [n for n, _ in ORPHANS[:5]],
                        session.text("uninst.confirm.more", count - 5), t["uninst.confirm.message"],
                        [os.path.join(session.home, ".config", n) for n, _ in ORPHANS])


if __name__ == "__main__":
    # Each on an app of its own, opened from the sidebar.
    sys.exit(run([check_orphans, check_shredder], fixture=fixture))
