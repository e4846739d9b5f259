#!/usr/bin/env python3
"""Reads each of the nineteen sections, idle, the way a screen reader gets it:
over the AT-SPI bus from the real app (every section in English, a sample in
Spanish). Fails when what reaches the bus loses what the screen shows:
- the screen has no heading, or a heading or a static text arrives without
  its text (as its name and as its characters), or a text still holds a
  placeholder the app should have filled, or a control or a field has no name;
- two controls read alike (same role and name) and nothing tells them apart,
  or a text is all that a control beside it reads (it is heard twice);
- a disabled control reads as enabled (and an available one as disabled);
- a group of radio buttons has no checked member, or a figure the screen
  shows does not read as "label: value";
- a container's children arrive out of reading order (top to bottom, and
  left to right on one line).

The window is opened taller than any screen's content, so everything the
screen holds is shown (Qt marks a scrolled-out object neither visible nor
showing, which would read like a hidden one).

Run inside its own session bus and X server (as the test does), for every
section or only those named:
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x4200x24" \\
        python3 AtSpiScreenCheck.py <nimbral> <source dir> [section...]"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
from AtSpiSidebarCheck import APPEAR_SECONDS, HANG_SECONDS, SECTIONS, find_app, pump, start_app, table, walk, why_not_found

SPANISH_SAMPLE = ["dashboard", "performance", "maintenance", "settings"]
WINDOW = "1180x4000+0+0"

# Figures each screen shows, idle, each read as "label: value".
FIGURES = {
    "dashboard": ["dash.stat.disk", "dash.stat.memory", "dash.stat.cpu", "dash.stat.battery"],
    "performance": ["perf.cpu", "perf.memory", "perf.disk", "perf.mem.app", "perf.mem.wired", "perf.mem.compressed",
                    "perf.mem.free", "perf.mem.pressure", "perf.thermal", "perf.uptime"],
    "settings": ["settings.stats.totalReclaimed", "settings.stats.autoCleans", "settings.stats.lastClean"],
}

# A printf-style placeholder left in a text ("Core %lld: %lld%").
PLACEHOLDER = re.compile(r"%(\d+\$)?(\.\d+)?(l{0,2}[diuf]|@)")


class Node:
    """What the bus says of one object, read once."""

    def __init__(self, pyatspi, acc, parent, depth):
        self.parent = parent
        self.depth = depth
        self.role = acc.getRole()
        self.role_name = acc.getRoleName()
        self.description = (acc.description or "").strip()
        # A live figure may change between two reads: name and characters
        # are read together until they agree (or three times).
        for _ in range(3):
            self.name = (acc.name or "").strip()
            try:
                self.text = acc.queryText().getText(0, -1).strip()
            except NotImplementedError:
                self.text = None
            if self.text is None or self.text == self.name:
                break
        states = acc.getState()
        self.showing = states.contains(pyatspi.STATE_SHOWING)
        self.enabled = states.contains(pyatspi.STATE_ENABLED)
        self.checked = states.contains(pyatspi.STATE_CHECKED)
        try:
            x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.rect = (x, y, w, h)
        except Exception:
            self.rect = None
        self.children = []

    def __repr__(self):
        return "%s %r" % (self.role_name, self.name)


def read_tree(pyatspi, acc, parent=None, depth=0):
    if acc is None or depth > 60:
        return None
    try:
        node = Node(pyatspi, acc, parent, depth)
        count = acc.childCount
    except Exception:
        return None
    for i in range(count):
        try:
            child = read_tree(pyatspi, acc.getChildAtIndex(i), node, depth + 1)
        except Exception:
            child = None
        if child is not None:
            node.children.append(child)
    return node


def shown(node):
    """The shown nodes under `node`, in reading order (a hidden one hides
    what it holds)."""
    for child in node.children:
        if child.showing:
            yield child
            yield from shown(child)


def inside_list(node, name):
    while node is not None:
        if node.role_name == "list" and node.name == name:
            return True
        node = node.parent
    return False


def read_after(before, after):
    """`after` is read after `before`: lower down, on the same line further
    right, in a column to its right, or behind it (a backdrop that holds it)."""
    bx, by, bw, bh = before
    ax, ay, aw, ah = after
    if ay >= by + bh - 1 or ax >= bx + bw - 1:
        return True
    if ax <= bx and ay <= by and ax + aw >= bx + bw and ay + ah >= by + bh:
        return True
    same_line = ay < by + bh and ay + ah > by
    return same_line and ax >= bx


INTERACTIVE = ("push button", "check box", "radio button", "list item", "page tab", "link",
               "combo box", "slider", "toggle button")
# Controls a screen reader announces by their name alone.
NAMED = INTERACTIVE + ("text", "password text", "entry", "spin button")


def formatted(text, *values):
    """A table's text filled as the app fills it (numbers and words alike)."""
    values = list(values)
    return PLACEHOLDER.sub(lambda m: str(values.pop(0)) if values else m.group(0), text).replace("%%", "%")


def expected_enabled(section, screen, texts):
    """Controls of this idle screen whose availability is known: (role,
    name, enabled)."""
    if section == "largeFiles":
        return [("push button", formatted(texts["large.moveToTrash"], 0), False)]
    if section == "maintenance":
        # A task this computer cannot run says so above its button, or its
        # card (reached by Tab) says so in its description.
        unavailable = (texts["maint.unavailable"], texts["maint.finder.unavailable"])
        out = []
        said = False
        for node in screen:
            if node.role_name == "panel":
                said = any(u in node.description for u in unavailable)
            elif node.role_name == "heading" and node.parent.role_name != "panel":
                said = False
            elif node.role_name == "label" and node.name in unavailable:
                said = True
            elif node.role_name == "push button":
                out.append(("push button", node.name, not said))
        return out
    return []


def check_screen(pyatspi, app, section, texts, language):
    """What the bus holds for the section now on screen."""
    tree = read_tree(pyatspi, app)
    label = "%s %s" % (language, section)
    if tree is None:
        return ["%s: the app's tree could not be read" % label]
    sidebar = texts["a11y.sections"]
    screen = [n for n in shown(tree) if not inside_list(n, sidebar)]
    problems = []
    if not any(n.role_name == "heading" and n.name for n in screen):
        problems.append("%s: no heading arrives (%r)" % (label, screen[:6]))
    for n in screen:
        if n.role_name in NAMED and not n.name:
            problems.append("%s: a %s arrives without a name (%r)" % (label, n.role_name, n.description))
        if n.role_name in ("label", "heading") and not n.name:
            problems.append("%s: a %s arrives without its text (under %r)" % (label, n.role_name, n.parent))
        elif n.role_name in ("label", "heading") and n.text != n.name:
            # What a reader reviews or spells character by character.
            problems.append("%s: %r arrives with the characters %r" % (label, n, n.text))
        for text in (n.name, n.description):
            if PLACEHOLDER.search(text):
                problems.append("%s: %r reads an unfilled placeholder: %r" % (label, n, text))
    for n in [tree] + screen:
        # A text that is all a control beside it reads is heard twice.
        kids = [c for c in n.children if c.showing]
        read = set()
        for c in kids:
            if c.role_name in NAMED:
                read |= {c.name, c.description}
        for c in kids:
            if c.role_name == "label" and c.name in read:
                problems.append("%s: %r is read twice, by itself and by the control beside it" % (label, c))
    seen = {}
    for n in screen:
        # Live processes of this machine can share a name and figures (two
        # shells of a busy run) and are then alike on screen too.
        if n.role_name == "list item" and inside_list(n, texts["perf.topProcesses"]):
            continue
        if n.role_name in INTERACTIVE and n.name:
            key = (n.role_name, n.name, n.description)
            if key in seen:
                problems.append("%s: two controls read alike: %s %r (%r)" % (label, n.role_name, n.name, n.description))
            seen[key] = n
    for key in FIGURES.get(section, []):
        prefix = texts[key] + ": "
        if not any(n.role_name == "label" and n.name.startswith(prefix) and len(n.name) > len(prefix) for n in screen):
            problems.append("%s: no figure reads %r followed by its value" % (label, prefix))
    for role, name, enabled in expected_enabled(section, screen, texts):
        found = [n for n in screen if n.role_name == role and n.name == name]
        if not found:
            problems.append("%s: no %s %r arrives" % (label, role, name))
        for n in found:
            if n.enabled != enabled:
                problems.append("%s: %r reads as %s" % (label, n, "enabled" if n.enabled else "disabled"))
    for n in [tree] + screen:
        radios = [c for c in n.children if c.showing and c.role_name == "radio button"]
        if len(radios) > 1 and not any(r.checked for r in radios):
            problems.append("%s: a picker without its checked member: %r" % (label, radios))
        kids = [c for c in n.children if c.showing and c.rect and c.rect[2] > 0 and c.rect[3] > 0
                and not inside_list(c, sidebar)]
        for before, after in zip(kids, kids[1:]):
            if not read_after(before.rect, after.rect):
                problems.append("%s: %r at %r is read after %r at %r" % (label, after, after.rect, before,
                                                                        before.rect))
    return problems


def check_with_ai_on(pyatspi, app, texts, language):
    """Settings once AI is switched on (by its switch's Toggle action): the
    provider, key and model controls it shows."""
    label = "%s settings, AI on" % language
    switch = [n for n in walk(app) if n.getRole() == pyatspi.ROLE_CHECK_BOX
              and n.name == texts["settings.ai.enable"]]
    if not switch:
        return ["%s: no %r switch" % (label, texts["settings.ai.enable"])]
    action = switch[0].queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Toggle"))
    if not settled(pyatspi, app, texts, time.monotonic() + HANG_SECONDS):
        return ["%s: the screen never settled on the bus" % label]
    if not any(n.getRole() == pyatspi.ROLE_PASSWORD_TEXT and n.getState().contains(pyatspi.STATE_SHOWING)
               for n in walk(app)):
        return ["%s: no key field is shown" % label]
    return check_screen(pyatspi, app, "settings (AI on)", texts, language)


def settled(pyatspi, app, texts, deadline):
    """Waits until the screen's heading has arrived and what is shown holds
    still for a moment (figures may change; roles and count may not)."""
    last = None
    while time.monotonic() < deadline:
        pump(0.7)
        tree = read_tree(pyatspi, app)
        if tree is None:
            continue
        nodes = [(n.role_name, n.showing) for n in shown(tree) if not inside_list(n, texts["a11y.sections"])]
        if any(role == "heading" for role, _ in nodes) and nodes == last:
            return True
        last = nodes
    return False


# Where each of the app's folders goes inside its throw-away home.
HOME_FOLDERS = {"HOME": "", "XDG_CONFIG_HOME": ".config", "XDG_DATA_HOME": ".local/share",
                "XDG_CACHE_HOME": ".cache", "XDG_STATE_HOME": ".local/state"}


def app_environment(sandbox, section, language):
    """The app's environment: a fresh home under `sandbox`, the language and
    the section to open."""
    env = dict(os.environ)
    for variable, folder in HOME_FOLDERS.items():
        env[variable] = os.path.join(sandbox, "home", folder).rstrip("/")
        os.makedirs(env[variable], exist_ok=True)
    env["XDG_RUNTIME_DIR"] = os.path.join(sandbox, "runtime")
    env["TMPDIR"] = os.path.join(sandbox, "tmp")
    os.makedirs(env["TMPDIR"])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANGUAGE=language, LC_ALL="",
               LANG="es_ES.UTF-8" if language == "es" else "en_US.UTF-8", NIMBRAL_SECTION=section)
    return env


def run_section(pyatspi, app_path, source, section, language):
    texts = table(source, language)
    sandbox = tempfile.mkdtemp(prefix="nimbral-screen-")
    env = app_environment(sandbox, section, language)
    app, log_path = start_app([app_path, "-qwindowgeometry", WINDOW], env, sandbox)
    try:
        node = find_app(pyatspi, app.pid, time.monotonic() + APPEAR_SECONDS, app)
        if node is None:
            return ["%s %s: the app never appeared on the accessibility bus: %s"
                    % (language, section, why_not_found(app, log_path))]
        if not settled(pyatspi, node, texts, time.monotonic() + HANG_SECONDS):
            return ["%s %s: the screen never settled on the bus" % (language, section)]
        problems = check_screen(pyatspi, node, section, texts, language)
        if problems:
            # A live screen (a recommendation that comes and goes with the
            # machine's load) can change while it is read; a screen reader
            # takes in the bus's events before it reads again, so does this.
            # What a second read still finds is the screen's.
            print("%s %s: a first read found, read again: %s" % (language, section, "; ".join(problems)),
                  file=sys.stderr)
            if not settled(pyatspi, node, texts, time.monotonic() + HANG_SECONDS):
                return ["%s %s: the screen never settled on the bus" % (language, section)]
            problems = check_screen(pyatspi, node, section, texts, language)
        if section == "settings":
            problems += check_with_ai_on(pyatspi, node, texts, language)
        return problems
    finally:
        stop(app)
        shutil.rmtree(sandbox, ignore_errors=True)


def stop(app):
    """Ends the app by its own process id, forcibly if it has not ended
    within ten seconds."""
    app.terminate()
    end = time.monotonic() + 10
    while app.poll() is None and time.monotonic() < end:
        time.sleep(0.1)
    if app.poll() is None:
        app.kill()
        app.wait()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XAUTHORITY"], check=False)
    import pyatspi  # noqa: E402  (connects to the bus of this session)
    only = sys.argv[3:]
    unknown = [s for s in only if s not in SECTIONS]
    if unknown:
        print("no such section: %s (sections: %s)" % (", ".join(unknown), ", ".join(SECTIONS)), file=sys.stderr)
        return 2
    runs = [(s, "en") for s in SECTIONS] + [(s, "es") for s in SPANISH_SAMPLE]
    problems = []
    for section, language in runs:
        if only and section not in only:
            continue
        problems += run_section(pyatspi, sys.argv[1], sys.argv[2], section, language)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
