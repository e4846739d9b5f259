#!/usr/bin/env python3
"""What Orca says, in English and in Spanish, when a section opens from a
control of a screen, to a user who drives the app by keys alone:
- F1 on the Dashboard's Smart Scan button says Help, then the control of
  Help the keys are on;
- the other language chosen in Settings (the whole window's content is made
  anew) says Settings in that language, then the chooser the keys are still
  on, in that language; another colour theme likewise;
- Space on the Dashboard's Smart Scan says Smart Cleanup, then its control;
- Space on the advisor's way to its settings (it is not set up) says
  Settings, then its control.
Each time the keys are on a live control of the new screen: Orca's focus is
there, never on a control of the screen that went, and it never passed
through a torn-down one on the way (its debug file's "ZOMBIE" lines).

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" /usr/bin/python3 OrcaSwitchCheck.py <nimbral> <source dir>"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from AtSpiSidebarCheck import table  # noqa: E402
from OrcaSpeech import wait_for, run  # noqa: E402

# Roles Orca gives the controls the keys can be on.
CONTROLS = ("push button", "radio button", "check box", "list item", "list", "slider", "toggle button", "link",
            "panel", "section")


# Orca's debug file, besides what it said, tells where its focus went.
CHANGE = re.compile(r"ORCA: Changing locusOfFocus from \[.*?\] to \[(.*?)\]\. Notify")


def logged(session, offset):
    """Orca's debug file from `offset` (a size it had) on."""
    with open(session.harness.log, encoding="utf-8", errors="replace") as f:
        f.seek(offset)
        return f.read()


def heard_switch(session, offset, section, control=None):
    """After `offset` in Orca's debug file (a key that opened `section`):
    Orca said the section's name, then moved its focus to a live control of
    the new screen (named `control` where given) and spoke of it. What it
    said, and the problems."""
    # A control that went reads without a name: Orca's focus is not off it
    # until it is on one with a name.
    def landed():
        for m in CHANGE.finditer(logged(session, offset)):
            if m.group(1).partition(" | ")[2]:
                return m
        return None
    moved = wait_for(landed)
    if moved is None:
        return None, [session.problem("Orca's focus never went to a control of %r (it is on %r)"
                                      % (section, session.locus()))]
    locus = moved.group(1)
    role, _, name = locus.partition(" | ")
    problems = []
    if role not in CONTROLS:
        problems.append(session.problem("Orca's focus went to %r, no control a user can act on" % locus))
    if control is not None and name != control:
        problems.append(session.problem("the keys landed on %r, not on %r" % (locus, control)))
    spoken = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)? ?\{")

    def told_of_it():
        text = logged(session, offset)
        return any(name in m.group(1) for m in spoken.finditer(text, moved.end())) and text
    text = wait_for(told_of_it)
    if not text:
        return None, problems + [session.problem("Orca said nothing of %r" % locus)]
    heard = [m.group(1) for m in spoken.finditer(text)]
    # A notification is said with its role first.
    section_said = re.compile(r"SPEECH OUTPUT: '(notification )?%s\.?'" % re.escape(section)).search(text)
    if section_said is None:
        problems.append("%s: the section %r was never said; Orca said %r" % (session.language, section, heard))
    elif section_said.start() > moved.start():
        problems.append("%s: the section %r was said after Orca's focus went to %r; Orca said %r"
                        % (session.language, section, locus, heard))
    # And Orca settles there (it logs where its focus is once done with the
    # event): it was no control of the screen that went.
    if wait_for(lambda: session.locus() == locus) is None:
        problems.append(session.problem("Orca's focus left %r for %r" % (locus, session.locus())))
    # Nor did it pass through one on the way: Orca, behind the app, asks the
    # control it was on about itself as it reaches the next focus.
    dead = [line.strip()[:240] for line in logged(session, offset).splitlines() if "ZOMBIE" in line]
    if dead:
        problems.append("%s: on the way to %r Orca's focus passed through torn-down objects: %s"
                        % (session.language, locus, "; ".join(dead[:3])))
    return heard, problems


def check_f1(session):
    """F1 on the Dashboard's Smart Scan button."""
    t = session.texts
    scan = t["dash.smartScan"]
    if session.move_to("Tab", lambda role, name: role == "push button" and name == scan) is None:
        return [session.problem("Tab never reached %r" % scan)]
    offset = os.path.getsize(session.harness.log)
    session.key("F1")
    heard, problems = heard_switch(session, offset, t["section.help"])
    print("%s, F1 on %r: Orca said %r" % (session.language, scan, heard))
    return problems


def to_control(session, section, role, control):
    """Opens `section` from its sidebar row and Tabs to its control `control`
    of role `role`; the problems."""
    t = session.texts
    titles = {v for k, v in t.items() if k.startswith("section.")}
    if session.move_to("Tab", lambda r, name: r == "list item" and name in titles) is None:
        return [session.problem("Tab never reached the sidebar")]
    row = t["section." + section]
    if session.move_to("Down", lambda r, name: r == "list item" and name == row, 20) is None:
        return [session.problem("Down never reached the row of %r" % row)]
    session.key("Return")
    if session.move_to("Tab", lambda r, name: r == role and name == control) is None:
        return [session.problem("Tab never reached the %s %r" % (role, control))]
    return []


def to_settings_choice(session, choice):
    """Opens Settings from its sidebar row and Tabs to the radio button
    `choice`; the problems."""
    return to_control(session, "settings", "radio button", choice)


def check_language(session):
    """The other language chosen in Settings, opened from its sidebar row."""
    t = session.texts
    other = "es" if session.language == "en" else "en"
    key = "settings.language.spanish" if other == "es" else "settings.language.english"
    problems = to_settings_choice(session, t[key])
    if problems:
        return problems
    offset = os.path.getsize(session.harness.log)
    session.key("space")
    then = table(sys.argv[2], other)
    heard, problems = heard_switch(session, offset, then["section.settings"], then[key])
    print("%s, Space on %r: Orca said %r" % (session.language, t[key], heard))
    return problems


def check_dashboard(session):
    """The Dashboard's Smart Scan, which opens Smart Cleanup."""
    t = session.texts
    scan = t["dash.smartScan"]
    if session.move_to("Tab", lambda role, name: role == "push button" and name == scan) is None:
        return [session.problem("Tab never reached %r" % scan)]
    offset = os.path.getsize(session.harness.log)
    session.key("space")
    heard, problems = heard_switch(session, offset, t["section.cleanup"])
    print("%s, Space on %r: Orca said %r" % (session.language, scan, heard))
    return problems


def check_advisor(session):
    """The advisor's way to its settings, shown while it is not set up."""
    t = session.texts
    cta = t["ai.needsKey.cta"]
    problems = to_control(session, "aiAdvisor", "push button", cta)
    if problems:
        return problems
    offset = os.path.getsize(session.harness.log)
    session.key("space")
    heard, problems = heard_switch(session, offset, t["section.settings"])
    print("%s, Space on %r: Orca said %r" % (session.language, cta, heard))
    return problems


def check_theme(session):
    """Another colour theme chosen in Settings: the content is made anew."""
    t = session.texts
    light = t["theme.light"]
    problems = to_settings_choice(session, light)
    if problems:
        return problems
    offset = os.path.getsize(session.harness.log)
    session.key("space")
    heard, problems = heard_switch(session, offset, t["section.settings"], light)
    print("%s, Space on %r: Orca said %r" % (session.language, light, heard))
    return problems


if __name__ == "__main__":
    # Each on an app of its own.
    sys.exit(run([check_f1, check_language, check_dashboard, check_advisor, check_theme]))
