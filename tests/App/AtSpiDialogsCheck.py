#!/usr/bin/env python3
"""What a screen reader hears at the moments of decision and of result, over
the AT-SPI bus, in English and in Spanish, with a window manager and a
panel's tray host as a desktop has them:
- Enter on a sidebar row opens its section and the row's selection is told;
- a clean started and confirmed by keys lands on a control that reads the
  result the done state shows;
- the Shredder's and the orphan removal's confirmations arrive as dialogs
  named by their question, with the items and the warning in reading order
  (in the dialog's description, which a reader says with its name), and
  the control they open on reads the question;
- the tray panel, opened by the panel host from its keys, is a named window
  whose first control has the focus.

Run inside its own session bus and X server:
    dbus-run-session -- xvfb-run -a python3 AtSpiDialogsCheck.py <nimbral> <source dir>
The app runs in a throw-away home; it, the window manager and the tray host
are stopped by their own process ids."""

import os
import re
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from AtSpiSidebarCheck import (APPEAR_SECONDS, HANG_SECONDS, KEY_DOWN, KEY_RETURN, KEY_TAB, action_names,  # noqa: E402
                               find_app, pump, sidebar_list, sidebar_rows, start_app, table, throwaway_home, walk, why_not_found)

KEY_SPACE, KEY_ESCAPE = 0x020, 0xff1b
HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(text):
    """A format of the string tables as a pattern its filled texts match."""
    parts = re.split(r"(%@|%lld|%%)", text)
    out = ""
    for part in parts:
        out += {"%@": ".+", "%lld": r"[\d.,\s]+", "%%": "%"}.get(part, re.escape(part))
    return re.compile("^" + out + "$")


def prefix(text):
    return text.split("%")[0]


class Heard:
    """The events a screen reader acts on, with what their source read at
    that moment."""

    KINDS = ("focus:", "object:state-changed:focused", "object:state-changed:selected",
             "object:selection-changed", "object:property-change:accessible-description")

    def __init__(self, pyatspi):
        self.pyatspi = pyatspi
        self.events = []
        pyatspi.Registry.registerEventListener(self.listener, *self.KINDS)

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self.listener, *self.KINDS)

    def listener(self, event):
        try:
            source = event.source
            self.events.append((event.type, event.detail1, source.name, source.description or "",
                                source.getRoleName()))
        except Exception:
            pass

    def clear(self):
        pump(0.2)
        del self.events[:]

    def wait(self, predicate, seconds):
        """The first event `predicate` accepts, once it came (`seconds` on an
        idle machine; never less than the hang bound)."""
        end = time.monotonic() + max(seconds, HANG_SECONDS)
        while True:
            for e in self.events:
                if predicate(*e):
                    return e
            if time.monotonic() >= end:
                return None
            pump(0.1)

    def focused(self, name, seconds=10):
        return self.wait(lambda kind, detail, n, d, r: kind.startswith("focus") and n == name, seconds)


def press(pyatspi, keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    pump(0.1)


def showing(pyatspi, node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def first(pyatspi, app, accept, seconds):
    """The first shown node `accept` takes, once it is there (never waiting
    less than the hang bound)."""
    end = time.monotonic() + max(seconds, HANG_SECONDS)
    while True:
        for node in walk(app):
            try:
                if accept(node) and showing(pyatspi, node):
                    return node
            except Exception:
                continue
        if time.monotonic() >= end:
            return None
        pump(0.3)


def press_action(node):
    names = action_names(node)
    node.queryAction().doAction(names.index("Press"))


def button(pyatspi, app, start, seconds=20):
    return first(pyatspi, app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.startswith(start),
                 seconds)


def open_section(pyatspi, app, texts, section):
    """Opens a section by its sidebar row's Press action (the row may be
    scrolled out of the sidebar's view)."""
    want = texts["section." + section]
    row = next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_LIST_ITEM and n.name == want), None)
    if row is None:
        return False
    press_action(row)
    return True


def tab_to(pyatspi, heard, accept, most=40):
    """Presses Tab until the focus lands on a control `accept` takes."""
    for _ in range(most):
        heard.clear()
        press(pyatspi, KEY_TAB)
        event = heard.wait(lambda kind, detail, n, d, r: kind.startswith("focus"), 5)
        if event and accept(event[2]):
            return event
    return None


def check_enter_is_heard(pyatspi, app, heard, texts, language):
    """Down to Smart Cleanup, then Enter: the row's selection is told."""
    sidebar = sidebar_list(pyatspi, app, texts["a11y.sections"])
    sidebar.queryComponent().grabFocus()
    pump(0.5)
    for section in ("aiAdvisor", "cleanup"):
        heard.clear()
        press(pyatspi, KEY_DOWN)
        if not heard.focused(texts["section." + section]):
            return ["%s: Down to %r was not heard" % (language, texts["section." + section])]
    want = texts["section.cleanup"]
    heard.clear()
    press(pyatspi, KEY_RETURN)
    if not first(pyatspi, app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == texts["dash.smartScan"],
                 20):
        return ["%s: Enter on %r did not open it" % (language, want)]
    event = heard.wait(lambda kind, detail, n, d, r: kind == "object:state-changed:selected" and detail == 1
                       and n == want, 10)
    if event is None:
        return ["%s: Enter on %r opened it without a word (heard %r)" % (language, want, heard.events)]
    return []


def check_clean_result_is_heard(pyatspi, app, heard, texts, language):
    """From the sidebar row, Tab to the scan, Space; Tab to Clean, Space; the
    control the keys land on reads the result the done state shows."""
    if not tab_to(pyatspi, heard, lambda name: name == texts["dash.smartScan"]):
        return ["%s: Tab never reached %r" % (language, texts["dash.smartScan"])]
    press(pyatspi, KEY_SPACE)
    clean = prefix(texts["cleanup.clean"])
    if button(pyatspi, app, clean, 60) is None:
        return ["%s: the scan by keys showed no %r button" % (language, clean)]
    if not tab_to(pyatspi, heard, lambda name: name.startswith(clean)):
        return ["%s: Tab never reached the %r button" % (language, clean)]
    heard.clear()
    press(pyatspi, KEY_SPACE)
    onward = (texts["cleanup.scanAgain"], texts["reclaim.done.review"])
    event = heard.wait(lambda kind, detail, n, d, r: kind.startswith("focus") and n in onward, 60)
    if event is None:
        return ["%s: after the clean the keys went to none of %r (heard %r)" % (language, onward, heard.events)]
    # What the done state heads itself with, as the bus shows it.
    # (what went to the Trash is said as the tray says it)
    headlines = [pattern(v) for k, v in texts.items()
                 if k.startswith("cleanup.done.") or k in ("menu.movedToTrash", "menu.removedMixed")]
    shown = [n.name for n in walk(app) if n.getRole() == pyatspi.ROLE_HEADING and showing(pyatspi, n)
             and any(p.match(n.name) for p in headlines)]
    if not shown:
        return ["%s: the done state shows no result headline" % language]
    said = heard.wait(lambda kind, detail, n, d, r: n == event[2] and any(h in d.split("\n") for h in shown), 10)
    if said is None:
        return ["%s: %r was not heard with %r (it read %r)" % (language, shown[0], event[2], event[3])]
    return []


def dialog_reading(pyatspi, dialog):
    """The dialog's texts and controls in reading order, as (role, name):
    what its description says comes first, as a reader says it with the
    dialog's name."""
    out = [("description", line, dialog) for line in (dialog.description or "").split("\n") if line]
    for node in walk(dialog):
        if node is dialog:
            continue
        try:
            role = node.getRole()
            if role in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_HEADING, pyatspi.ROLE_PUSH_BUTTON) \
                    and showing(pyatspi, node) and node.name:
                out.append((node.getRoleName(), node.name, node))
        except Exception:
            continue
    return out


def check_dialog(pyatspi, app, heard, language, label, question, items, warning):
    """The open dialog named `question`: the question, then each of `items`,
    then the warning, then its buttons; the control it opens on reads the
    question."""
    dialog = first(pyatspi, app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)
                   and question.match(n.name), 20)
    if dialog is None:
        dialogs = [(n.getRoleName(), n.name) for n in walk(app)
                   if n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) and showing(pyatspi, n)]
        return None, ["%s: the %s arrives as %r, not named by its question" % (language, label, dialogs)]
    problems = []
    reading = dialog_reading(pyatspi, dialog)
    names = [name for _, name, _ in reading]
    order = []
    # The question is its name, said first; then what it says.
    for want in items + [warning]:
        if want not in names:
            problems.append("%s: the %s does not read %r (it reads %r)" % (language, label, want, names))
        else:
            order.append(names.index(want))
    buttons = [i for i, (role, _, _) in enumerate(reading) if role == "push button"]
    if order != sorted(order) or (buttons and order and max(order) > min(buttons)):
        problems.append("%s: the %s reads out of order: %r" % (language, label, names))
    focused = heard.wait(lambda kind, detail, n, d, r: kind.startswith("focus") and r == "push button"
                         and any(n == name for role, name, _ in reading if role == "push button"), 10)
    if focused is None:
        problems.append("%s: the %s opened with no control focused" % (language, label))
    elif dialog.name not in focused[3].split("\n"):
        problems.append("%s: the %s opens on %r, which reads %r, not the question"
                        % (language, label, focused[2], focused[3]))
    return dialog, problems


def choose_file(pyatspi, app, texts, path):
    """Adds `path` to the Shredder through its chooser, typed as a user types
    it in the chooser's name field."""
    opener = button(pyatspi, app, texts["shred.addFiles"])
    if opener is None:
        return False
    press_action(opener)
    # The chooser's name field: the one it opens on, else its only one.
    chooser = first(pyatspi, app, lambda n: n.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)
                    and any(t.getRole() == pyatspi.ROLE_TEXT for t in walk(n)), 20)
    if chooser is None:
        return False
    fields = [t for t in walk(chooser) if t.getRole() == pyatspi.ROLE_TEXT and showing(pyatspi, t)
              and t.getState().contains(pyatspi.STATE_EDITABLE)]
    focused = [t for t in fields if t.getState().contains(pyatspi.STATE_FOCUSED)]
    field = (focused or fields or [None])[0]
    if field is None:
        return False
    field.queryEditableText().setTextContents(path)
    pump(0.3)
    press(pyatspi, KEY_RETURN)
    name = os.path.basename(path)
    return first(pyatspi, app, lambda n: n.name.startswith(name) and n.getRole() in
                 (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC), 20) is not None


def check_shred_confirmation(pyatspi, app, heard, texts, home, language):
    files = [os.path.join(home, "Documents", name) for name in ("first.txt", "second.txt")]
    if not open_section(pyatspi, app, texts, "shredder"):
        return ["%s: no Shredder row" % language]
    for path in files:
        if not choose_file(pyatspi, app, texts, path):
            return ["%s: %s could not be added through the chooser" % (language, path)]
    shred = button(pyatspi, app, prefix(texts["shred.cta"]))
    if shred is None:
        return ["%s: no Shred button" % language]
    heard.clear()
    press_action(shred)
    question = pattern(texts["shred.confirm.title"])
    _, problems = check_dialog(pyatspi, app, heard, language, "shred confirmation", question,
                               [os.path.basename(p) for p in files], texts["shred.confirm.message"])
    press(pyatspi, KEY_ESCAPE)
    pump(0.5)
    for path in files:
        if not os.path.exists(path):
            problems.append("%s: %s was shredded though the question was cancelled" % (language, path))
    return problems


def check_orphan_confirmation(pyatspi, app, heard, texts, home, language):
    if not open_section(pyatspi, app, texts, "uninstaller"):
        return ["%s: no Uninstaller row" % language]
    scan = button(pyatspi, app, texts["uninst.cta"])
    if scan is None:
        return ["%s: no %r button" % (language, texts["uninst.cta"])]
    press_action(scan)
    tab = first(pyatspi, app, lambda n: n.name == texts["uninst.tab.orphans"]
                and n.getRole() in (pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PUSH_BUTTON), 60)
    if tab is None:
        return ["%s: no %r tab after the scan" % (language, texts["uninst.tab.orphans"])]
    press_action(tab)
    # The orphan, ticked (as Space on its row does).
    orphan = first(pyatspi, app, lambda n: n.name.startswith("com.gone.tool")
                   and n.getRole() in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_LIST_ITEM), 20)
    if orphan is None:
        return ["%s: the orphan's row is not on the orphans tab" % language]
    if not orphan.getState().contains(pyatspi.STATE_CHECKED):
        orphan.queryAction().doAction(action_names(orphan).index("Toggle"))
    remove = prefix(texts["uninst.remove"])
    if first(pyatspi, app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.startswith(remove)
             and n.getState().contains(pyatspi.STATE_ENABLED), 20) is None:
        return ["%s: no enabled %r button on the orphans tab" % (language, remove)]
    heard.clear()
    press_action(button(pyatspi, app, remove))
    # The items it asks about: their count and size in the question, then their names.
    question = pattern(texts["uninst.confirm.title"])
    dialog, problems = check_dialog(pyatspi, app, heard, language, "orphan confirmation", question,
                                    ["com.gone.tool.conf"], texts["uninst.confirm.message"])
    if dialog is not None and not re.search(r"\b1\b", dialog.name):
        problems.append("%s: the orphan confirmation %r does not say how many items" % (language, dialog.name))
    press(pyatspi, KEY_ESCAPE)
    pump(0.5)
    orphan = os.path.join(home, ".config", "com.gone.tool.conf")
    if not os.path.exists(orphan):
        problems.append("%s: the orphan went though the question was cancelled" % language)
    return problems


def check_tray_panel(pyatspi, app, texts, item, language):
    """The panel host opens the icon (as its user picks it from the keys):
    the panel window is named and its first control has the focus."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                  GLib.Variant("(ii)", (0, 0)), None, Gio.DBusCallFlags.NONE, 10000, None)
    want = texts["a11y.trayPanel"]
    panel = first(pyatspi, app, lambda n: n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG)
                  and n.name == want, 20)
    problems = []
    if panel is None:
        frames = [(n.getRoleName(), n.name) for n in (app.getChildAtIndex(i) for i in range(app.childCount))]
        problems.append("%s: no window named %r opened (the app's windows: %r)" % (language, want, frames))
    scan = texts["menu.quickScan"]
    focused = first(pyatspi, app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == scan
                    and n.getState().contains(pyatspi.STATE_FOCUSED), 20)
    if focused is None:
        problems.append("%s: the panel opened with %r not focused" % (language, scan))
    return problems


def start_watcher(env):
    watcher = subprocess.Popen([sys.executable, os.path.join(HERE, "StatusNotifierWatcher.py")], env=env,
                               stdout=subprocess.PIPE, text=True)
    return watcher


def read_line(process, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([process.stdout], [], [], 0.5)
        if ready:
            return process.stdout.readline().strip()
    return None


def stop(process):
    if process is None:
        return
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def check(pyatspi, app_path, source, language):
    texts = table(source, language)
    sandbox, home, env = throwaway_home(language)
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(os.path.join(home, ".config"))
    for name, size in (("first.txt", 4000), ("second.txt", 5000)):
        with open(os.path.join(home, "Documents", name), "wb") as f:
            f.write(b"x" * size)
    # Support files of an application that is not installed.
    with open(os.path.join(home, ".config", "com.gone.tool.conf"), "wb") as f:
        f.write(b"x" * 20000)
    watcher = start_watcher(env)
    app = None
    heard = None
    try:
        if read_line(watcher, 30) != "ready":
            return ["%s: the tray host never started" % language]
        app, log_path = start_app([app_path], env, sandbox)
        item = read_line(watcher, APPEAR_SECONDS)
        if not item:
            return ["%s: the app put no icon in the tray host: %s" % (language, why_not_found(app, log_path))]
        node = find_app(pyatspi, app.pid, time.monotonic() + APPEAR_SECONDS, app)
        if node is None:
            return ["%s: the app never appeared on the accessibility bus: %s"
                    % (language, why_not_found(app, log_path))]
        deadline = time.monotonic() + HANG_SECONDS
        while time.monotonic() < deadline:
            rows = sidebar_rows(pyatspi, node, texts["a11y.sections"])
            if rows and len(rows) >= 19:
                break
            pump(0.3)
        heard = Heard(pyatspi)
        problems = []
        for part in (lambda: check_enter_is_heard(pyatspi, node, heard, texts, language),
                     lambda: check_clean_result_is_heard(pyatspi, node, heard, texts, language),
                     lambda: check_shred_confirmation(pyatspi, node, heard, texts, home, language),
                     lambda: check_orphan_confirmation(pyatspi, node, heard, texts, home, language),
                     lambda: check_tray_panel(pyatspi, node, texts, item, language)):
            problems += part()
        return problems
    finally:
        if heard is not None:
            heard.close()
        stop(app)
        stop(watcher)
        shutil.rmtree(sandbox, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    subprocess.run(["dbus-update-activation-environment", "DISPLAY", "XAUTHORITY"], check=False)
    # A window manager, as every desktop has: it gives the windows the
    # keyboard (the tray panel asks for it when it opens).
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.monotonic() + HANG_SECONDS
        while time.monotonic() < end:
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
            if "window id" in probe.stdout:
                break
            time.sleep(0.1)
        import pyatspi  # noqa: E402  (connects to the bus of this session)
        problems = []
        for language in ("en", "es"):
            problems += check(pyatspi, sys.argv[1], sys.argv[2], language)
    finally:
        stop(manager)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
