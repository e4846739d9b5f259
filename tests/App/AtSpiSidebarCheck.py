#!/usr/bin/env python3
"""Reads the running app's accessibility tree the way a screen reader does,
over the AT-SPI bus, and checks that the dashboard lists the nineteen
sections of the sidebar by name, in English and in Spanish.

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


def find_app(pyatspi, pid, deadline):
    while time.monotonic() < deadline:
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


def check(pyatspi, app_path, source, language):
    texts = table(source, language)
    expected = [texts["section." + s] for s in SECTIONS]
    sandbox = tempfile.mkdtemp(prefix="nimbral-atspi-")
    home = os.path.join(sandbox, "home")
    runtime = os.path.join(sandbox, "runtime")
    for folder in (home, runtime, os.path.join(sandbox, "tmp")):
        os.makedirs(folder)
    os.chmod(runtime, 0o700)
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
    app = subprocess.Popen([app_path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        deadline = time.monotonic() + 60
        node = find_app(pyatspi, app.pid, deadline)
        if node is None:
            return ["%s: the app never appeared on the accessibility bus" % language]
        rows = None
        while time.monotonic() < deadline:
            rows = sidebar_rows(pyatspi, node, texts["a11y.sections"])
            if rows and len(rows) >= len(expected):
                break
            time.sleep(0.3)
        if rows != expected:
            return ["%s: sidebar rows %r, expected %r" % (language, rows, expected)]
        return []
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
    import pyatspi  # noqa: E402  (connects to the bus of this session)
    problems = []
    for language in ("en", "es"):
        problems += check(pyatspi, sys.argv[1], sys.argv[2], language)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
