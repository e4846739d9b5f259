#!/usr/bin/env python3
"""Reads the running app's accessibility tree the way a screen reader does,
over the AT-SPI bus, and checks, in English and in Spanish: the dashboard
lists the nineteen sections of the sidebar by name; each Down in the sidebar
sends a focus event for the row it reaches (so the row is read aloud); the
Press action on a button starts what it names; a row of the scan's results
that can be ticked reads as one (ticked, "not checked" or partly ticked, as
the screen shows it) and its Toggle action ticks and unticks it; the Toggle action on a
settings switch is saved; the banner that says a change could not be saved
is announced as an alert when it appears.

Run inside its own session bus and X server:
    dbus-run-session -- xvfb-run -a python3 AtSpiSidebarCheck.py <nimbral> <source dir>
The app runs in a throw-away home; it is stopped by its own process id."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SECTIONS = ["dashboard", "aiAdvisor", "cleanup", "browser", "mail", "photos", "privacy",
            "duplicates", "largeFiles", "diskMap", "adware", "uninstaller", "startup",
            "performance", "diagnostics", "maintenance", "shredder", "settings", "help"]


def table(source, language):
    path = os.path.join(source, "src", "Resources", language + ".lproj", "Localizable.json")
    with open(path, encoding="utf-8") as f:
        return json.load(f)


# How long an app may take to show on the accessibility bus: a guard against
# a hang only, generous for a loaded machine.
APPEAR_SECONDS = 180
# How long a check waits for what is bound to come: a bound that only guards
# a hang, long enough for a machine loaded to several runnable threads a core.
HANG_SECONDS = 120


def find_app(pyatspi, pid, deadline, process=None):
    """The app of `pid` on the bus; None once `process` has ended."""
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            return None
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.3)
    return None


def start_app(args, env, folder):
    """Starts the app; its output goes to a file in `folder` (a pipe no one
    reads would stop it once full). Returns the process and the file."""
    log_path = os.path.join(folder, "app.log")
    with open(log_path, "wb") as log:
        return subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=log), log_path


def why_not_found(process, log_path):
    """What became of an app that never showed on the bus, with the last
    lines it wrote."""
    status = process.poll()
    state = ("it ended with status %d" % status if status is not None
             else "it was still running after %d s" % APPEAR_SECONDS)
    try:
        with open(log_path, "rb") as log:
            tail = log.read().decode(errors="replace").strip().splitlines()[-15:]
    except OSError:
        tail = []
    return state + ("; its last output:\n  " + "\n  ".join(tail) if tail else "; it wrote nothing")


def sidebar_rows(pyatspi, node, list_name, depth=0):
    """Names of the list items inside the list named `list_name`."""
    if node is None or depth > 40:
        return None
    try:
        role = node.getRole()
        name = node.name
    except Exception:
        return None
    if role == pyatspi.ROLE_LIST and name == list_name:
        rows = []
        stack = [node.getChildAtIndex(i) for i in range(node.childCount)]
        while stack:
            child = stack.pop(0)
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_LIST_ITEM:
                rows.append(child.name)
            stack[0:0] = [child.getChildAtIndex(i) for i in range(child.childCount)]
        return rows
    for i in range(node.childCount):
        found = sidebar_rows(pyatspi, node.getChildAtIndex(i), list_name, depth + 1)
        if found is not None:
            return found
    return None


def pump(seconds=0.0):
    """Lets the bus deliver its events for a while."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.05)


def walk(node, depth=0):
    """Every node under `node`, depth first, in reading order."""
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(pyatspi, app, role, name, deadline):
    """The first shown node of that role and name, once it is there."""
    while time.monotonic() < deadline:
        for node in walk(app):
            try:
                if node.getRole() == role and node.name == name \
                        and node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
            except Exception:
                continue
        pump(0.3)
    return None


def find_any(pyatspi, app, name, roles, seconds, shown=True):
    """The first node of that name in one of `roles` (shown, unless told),
    once it is there; never waiting less than the hang bound."""
    end = time.monotonic() + max(seconds, HANG_SECONDS)
    while time.monotonic() < end:
        for node in walk(app):
            try:
                if node.name == name and node.getRole() in roles \
                        and (not shown or node.getState().contains(pyatspi.STATE_SHOWING)):
                    return node
            except Exception:
                continue
        pump(0.3)
    return None


def press_key(pyatspi, keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    pump(0.2)


KEY_TAB, KEY_DOWN, KEY_UP, KEY_END, KEY_RETURN = 0xff09, 0xff54, 0xff52, 0xff57, 0xff0d


def action_names(node):
    action = node.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def saved(home, line):
    """The settings file under `home` that holds that line, if any."""
    for folder, _, files in os.walk(home):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, encoding="utf-8", errors="ignore") as f:
                    if line in f.read().split("\n"):
                        return path
            except OSError:
                continue
    return None


def state_of(pyatspi, node, which):
    try:
        return node.getState().contains(which)
    except Exception:
        return None


def clean_button(pyatspi, app, texts):
    """The results' Clean button ("Clean 82 KB"), named by what is ticked."""
    prefix = texts["cleanup.clean"].replace("%@", "")
    for node in walk(app):
        try:
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.startswith(prefix) \
                    and node.getState().contains(pyatspi.STATE_SHOWING):
                return node
        except Exception:
            continue
    return None


def wait_for(predicate, seconds):
    end = time.monotonic() + max(seconds, HANG_SECONDS)
    while not predicate() and time.monotonic() < end:
        pump(0.2)
    return predicate()


def check_toggle(pyatspi, app, texts, language, row, while_unticked=None):
    """A ticked row reads as one that can be ticked, and checked; its Toggle
    unticks it and changes what the Clean button will remove (and whatever
    `while_unticked` looks at), then ticks it again."""
    problems = []
    name = row.name
    # Unticked, a row reads "not checked" only if it can be ticked at all.
    if row.getRole() != pyatspi.ROLE_CHECK_BOX and not state_of(pyatspi, row, pyatspi.STATE_CHECKABLE):
        problems.append("%s: the %r row reads as a %s that cannot be ticked" % (language, name, row.getRoleName()))
    button = clean_button(pyatspi, app, texts)
    if button is None:
        return problems + ["%s: no Clean button by the results" % language]
    ticked_name = button.name
    if not state_of(pyatspi, row, pyatspi.STATE_CHECKED):
        problems.append("%s: the %r row is ticked on screen (%r) but not checked" % (language, name, ticked_name))
    names = action_names(row)
    if "Toggle" not in names:
        return problems + ["%s: the %r row has no Toggle action (%r)" % (language, name, names)]
    row.queryAction().doAction(names.index("Toggle"))
    if not wait_for(lambda: state_of(pyatspi, row, pyatspi.STATE_CHECKED) is False, 10):
        problems.append("%s: Toggle left the %r row checked" % (language, name))
    unticked = clean_button(pyatspi, app, texts)
    if unticked is None or unticked.name == ticked_name:
        problems.append("%s: Toggle on the %r row left the selection as it was (%r)"
                        % (language, name, unticked.name if unticked else None))
    if while_unticked:
        problems += while_unticked()
    row.queryAction().doAction(action_names(row).index("Toggle"))
    if not wait_for(lambda: state_of(pyatspi, row, pyatspi.STATE_CHECKED) is True, 10):
        problems.append("%s: a second Toggle did not tick the %r row again" % (language, name))
    again = clean_button(pyatspi, app, texts)
    if again is None or again.name != ticked_name:
        problems.append("%s: ticked again, the Clean button reads %r, not %r"
                        % (language, again.name if again else None, ticked_name))
    return problems


def check_tickable_rows(pyatspi, app, texts, language):
    """The fixture's caches, found by the scan: their group's row and, the
    group open, a cache's row; while a cache is left out the group reads as
    partly ticked."""
    name = texts["cat.userCaches.title"]
    tickable = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_CHECK_BOX)
    group = find_any(pyatspi, app, name, tickable, 30)
    if group is None:
        return ["%s: no %r row in the scan's results" % (language, name)]
    problems = check_toggle(pyatspi, app, texts, language, group)
    opener = None
    for node in walk(app):
        try:
            if node.name == texts["common.viewDetails"] and node.description == name:
                opener = node
                break
        except Exception:
            continue
    if opener is None:
        return problems + ["%s: nothing opens the %r group" % (language, name)]
    opener.queryAction().doAction(action_names(opener).index("Press"))
    cache = find_any(pyatspi, app, "app-one", tickable, 10)
    if cache is None:
        return problems + ["%s: the open %r group shows no app-one row" % (language, name)]

    def group_partly_ticked():
        if wait_for(lambda: state_of(pyatspi, group, pyatspi.STATE_INDETERMINATE), 10):
            return []
        return ["%s: with app-one left out, the %r row does not read as partly ticked" % (language, name)]

    return problems + check_toggle(pyatspi, app, texts, language, cache, group_partly_ticked)


def check_keys_and_actions(pyatspi, app, sidebar, texts, home, language):
    """The sidebar read row by row, Press and Toggle acting as clicks."""
    problems = []
    heard = []
    alerts = []
    kinds = ("focus:", "object:state-changed:focused", "object:active-descendant-changed",
             "object:state-changed:showing")

    def listener(event):
        try:
            if event.type.startswith("object:state-changed:showing"):
                if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_ALERT:
                    alerts.append(event.source.name)
            elif event.type.startswith("focus") or event.detail1 == 1 \
                    or event.type.startswith("object:active-descendant-changed"):
                source = event.any_data if event.type.startswith("object:active-descendant") else event.source
                heard.append(source.name)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(listener, *kinds)
    try:
        # As a screen reader user gets there: the list takes the focus (and
        # the window with it), then the keys move through it.
        sidebar.queryComponent().grabFocus()
        pump(1.0)
        for section in SECTIONS[1:4]:
            del heard[:]
            press_key(pyatspi, KEY_DOWN)
            want = texts["section." + section]
            end = time.monotonic() + HANG_SECONDS
            while want not in heard and time.monotonic() < end:
                pump(0.1)
            if want not in heard:
                problems.append("%s: Down to %r was not announced (heard %r)" % (language, want, heard))
        # Back up to Smart Cleanup and open it.
        press_key(pyatspi, KEY_UP)
        press_key(pyatspi, KEY_RETURN)
        deadline = time.monotonic() + HANG_SECONDS
        scan = find(pyatspi, app, pyatspi.ROLE_PUSH_BUTTON, texts["dash.smartScan"], deadline)
        if scan is None:
            problems.append("%s: no %r button in Smart Cleanup" % (language, texts["dash.smartScan"]))
        else:
            names = action_names(scan)
            if "Press" not in names:
                problems.append("%s: the scan button has no Press action (%r)" % (language, names))
            else:
                scan.queryAction().doAction(names.index("Press"))
                end = time.monotonic() + HANG_SECONDS
                while time.monotonic() < end:
                    try:
                        if not scan.getState().contains(pyatspi.STATE_SHOWING):
                            break
                    except Exception:
                        break
                    pump(0.3)
                else:
                    problems.append("%s: Press on %r started nothing" % (language, texts["dash.smartScan"]))
                problems += check_tickable_rows(pyatspi, app, texts, language)
        # Settings: the notifications switch, turned off by its Toggle action.
        press_key(pyatspi, KEY_END)
        press_key(pyatspi, KEY_UP)
        press_key(pyatspi, KEY_RETURN)
        switch = find_any(pyatspi, app, texts["settings.alerts.notifications"],
                          (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON), 20, shown=False)
        if switch is None:
            problems.append("%s: no notifications switch in Settings" % language)
        else:
            action = switch.queryAction()
            names = action_names(switch)
            if "Toggle" not in names:
                problems.append("%s: the switch has no Toggle action (%r)" % (language, names))
            else:
                action.doAction(names.index("Toggle"))
                end = time.monotonic() + HANG_SECONDS
                while not saved(home, "alertsEnabled=false") and time.monotonic() < end:
                    pump(0.3)
                stored = saved(home, "alertsEnabled=false")
                if not stored:
                    problems.append("%s: Toggle on the notifications switch was not saved" % language)
                else:
                    # A folder where the file was: the next change cannot be
                    # written, whoever runs this.
                    os.remove(stored)
                    os.mkdir(stored)
                    action.doAction(names.index("Toggle"))
                    want = texts["settings.notSaved"]
                    end = time.monotonic() + HANG_SECONDS
                    while want not in alerts and time.monotonic() < end:
                        pump(0.2)
                    if want not in alerts:
                        problems.append("%s: the not-saved banner was not announced (alerts %r)" % (language, alerts))
    finally:
        pyatspi.Registry.deregisterEventListener(listener, *kinds)
    return problems


def sidebar_list(pyatspi, app, name):
    for node in walk(app):
        try:
            if node.getRole() == pyatspi.ROLE_LIST and node.name == name:
                return node
        except Exception:
            continue
    return None


def throwaway_home(language):
    """A sandbox folder with a home holding two caches for Smart Cleanup to
    find, and the environment that runs the app in it in `language`:
    (sandbox, home, env)."""
    sandbox = tempfile.mkdtemp(prefix="nimbral-atspi-")
    home = os.path.join(sandbox, "home")
    runtime = os.path.join(sandbox, "runtime")
    for folder in (home, runtime, os.path.join(sandbox, "tmp")):
        os.makedirs(folder)
    os.chmod(runtime, 0o700)
    # Caches for Smart Cleanup to find.
    for cache in ("app-one", "app-two"):
        os.makedirs(os.path.join(home, ".cache", cache))
        with open(os.path.join(home, ".cache", cache, "blob"), "wb") as f:
            f.write(b"\0" * 40000)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": runtime,
        "TMPDIR": os.path.join(sandbox, "tmp"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "LANGUAGE": language,
        "LANG": "es_ES.UTF-8" if language == "es" else "en_US.UTF-8",
        "LC_ALL": "",
    })
    return sandbox, home, env


def check(pyatspi, app_path, source, language):
    texts = table(source, language)
    expected = [texts["section." + s] for s in SECTIONS]
    sandbox, home, env = throwaway_home(language)
    app, log_path = start_app([app_path], env, sandbox)
    try:
        node = find_app(pyatspi, app.pid, time.monotonic() + APPEAR_SECONDS, app)
        if node is None:
            return ["%s: the app never appeared on the accessibility bus: %s"
                    % (language, why_not_found(app, log_path))]
        deadline = time.monotonic() + HANG_SECONDS
        rows = None
        while time.monotonic() < deadline:
            rows = sidebar_rows(pyatspi, node, texts["a11y.sections"])
            if rows and len(rows) >= len(expected):
                break
            time.sleep(0.3)
        if rows != expected:
            return ["%s: sidebar rows %r, expected %r" % (language, rows, expected)]
        return check_keys_and_actions(pyatspi, node, sidebar_list(pyatspi, node, texts["a11y.sections"]),
                                      texts, home, language)
    finally:
        app.terminate()
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        shutil.rmtree(sandbox, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    # The session bus started before the X server: the accessibility
    # registry it starts must know the display to type keys into it.
    subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XAUTHORITY"], check=False)
    import pyatspi  # noqa: E402  (connects to the bus of this session)
    problems = []
    for language in ("en", "es"):
        problems += check(pyatspi, sys.argv[1], sys.argv[2], language)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
