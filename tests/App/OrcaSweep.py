#!/usr/bin/env python3
"""Every section of the app, and the tray panel, walked by keys with Orca
listening, in one language: each section opens from its sidebar row in a
fresh app, Tab goes through every stop round to the sidebar, the arrows go
through every list it meets, and the section's actions that end in a result
are used (with a failure forced where one can be: a Trash that cannot take
an application, an AI server whose answer cannot be read). From what Orca
says:
- every stop and every row says a name, and something is said of it;
- every result is said exactly once, with Orca's focus then on a live
  control, and a later visit to that control does not say it again;
- nothing is said empty (a notification without words);
- Orca's focus never passes through a torn-down object (its debug file's
  "ZOMBIE" lines).

The sections are one table; they are swept in groups, each group and
language its own test (tests/CMakeLists.txt), with its own X server,
session bus, home, speech server and Orca (in a process namespace of its
own, see OrcaSpeech.py), so the groups run side by side.

Run by hand:
    scripts/sandbox-session.sh tests/Support/WithXServer.sh /usr/bin/python3 tests/App/OrcaSweep.py <nimbral> <source dir> <group> <en|es>
It skips (77) only where Orca or its speech server is not installed."""

import http.server
import json
import os
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
from AtSpiDialogsCheck import read_line, stop  # noqa: E402
from OrcaSpeech import SKIP, Harness, missing, session_for, wait_for  # noqa: E402
from OrcaRemovalsCheck import (BYTES, CONTROLS, SAID, STARTUP, allocated, counted, focus, focus_to,  # noqa: E402
                               loci, open_section, pattern, removal_heard, said_between, started, step)
from OrcaRemovalsCheck import fixture as removals_fixture  # noqa: E402

# How many rows of a list the arrows read one by one before End and Home
# take the rest; and how many Tab stops a screen may have before the walk
# is called endless.
ROWS = 25
STOPS = 80


# What a walk heard; Orca's words that stand for nothing the app said.
def empty(text):
    """A text said with no words of the app: nothing, or a notification's
    role alone."""
    return re.fullmatch(r"\s*(notification)?\s*[.,]?\s*", text or "") is not None


class Walk:
    """The stops a Tab walk met, each as (role, name, what Orca said)."""

    def __init__(self):
        self.stops = []
        self.rows = []

    def heard(self):
        return " ".join(" ".join(said) for _, _, said in self.stops + self.rows)


def sidebar_names(session):
    t = session.texts
    return {v for k, v in t.items() if k.startswith("section.") and k.count(".") == 1} | {t["a11y.sections"]}


def rows_said(said):
    """How many rows Orca said a list it entered holds, or None."""
    for text in said:
        m = re.search(r"List with (\d+) items?", text)
        if m:
            return int(m.group(1))
    return None


def row_step(session, key):
    """Presses an arrow key in a list and waits until Orca spoke and noted
    its focus: (role, name, how many texts it had said), or None. Rows may
    share a name (two processes of one program), so the focus need not
    change its name."""
    mark = session.mark()
    session.key(key)

    def spoke():
        return next(((count, locus) for count, locus in loci(session)[mark.loci:] if count > mark), None)
    now = wait_for(spoke)
    if now is None:
        return None
    role, _, name = now[1].partition(" | ")
    return role, name, now[0]


def arrows(session, label, list_name, entered, walk):
    """Down through the rows of the list just entered (`entered`: what Orca
    said on the way in), End and Home past the first ROWS: each row a name
    and words."""
    problems = []
    count = rows_said(entered)
    if count is None:
        # Orca counts a list as it enters it; a row reached with no list
        # around it gives nothing to go by.
        return problems
    for i in range(1, min(count, ROWS)):
        mark = session.mark()
        found = row_step(session, "Down")
        if found is None:
            problems.append(session.problem("%s: Down on row %d of %d of the list %r said nothing" % (
                label, i, count, list_name), mark))
            return problems
        role, name, upto = found
        said = said_between(session, mark, upto)
        walk.rows.append((role, name, said))
        if not name.strip() or all(empty(t) for t in said):
            problems.append(session.problem("%s: row %d of the list %r said no name" % (label, i + 1, list_name), mark))
    if count > ROWS:
        for key in ("End", "Home"):
            mark = session.mark()
            found = row_step(session, key)
            if found is None or not found[1].strip():
                problems.append(session.problem("%s: %s in the list %r reached no named row" % (label, key, list_name),
                                                mark))
    return problems


def walk(session, label, walk=None, key="Tab"):
    """Tab from where the keys are through every stop, round to the sidebar
    (or to the first stop again, in the panel): the problems."""
    walk = walk if walk is not None else Walk()
    problems = []
    sidebar = sidebar_names(session)
    first = None
    for _ in range(STOPS):
        mark = session.mark()
        found = step(session, key)
        if found is None:
            return problems + [session.problem("%s: %s from %r reached nothing Orca spoke of" % (
                label, key, session.locus()), mark)]
        role, name, upto = found
        said = said_between(session, mark, upto)
        if all(empty(t) for t in said) and session.wait_said(lambda t: not empty(t), mark) is not None:
            # Orca may note its focus on a live list's row (renamed as the
            # list re-ranks) before it speaks of where the key went: the
            # stop is where its focus is once it spoke, which it notes
            # right after it spoke, however far behind it is.
            def spoke():
                return next(((count, locus) for count, locus in loci(session)[mark.loci:]
                             if not all(empty(t) for t in said_between(session, mark, count))), None)
            later = wait_for(spoke)
            if later is not None:
                role, _, name = later[1].partition(" | ")
                said = said_between(session, mark, later[0])
            else:
                said = session.said(mark)
        # The sidebar: its list, or a row of it that Orca enters it at.
        if (role == "list" and name == session.texts["a11y.sections"]) or \
                (role == "list item" and name in sidebar and session.texts["a11y.sections"] + "." in said):
            return problems
        if first is None:
            first = (role, name)
        elif (role, name) == first:
            return problems
        walk.stops.append((role, name, said))
        print("%s, %s: %s %r: %r" % (session.language, label, role, name, said))
        if not name.strip():
            problems.append(session.problem("%s: a %s that %s reached has no name" % (label, role, key), mark))
        elif all(empty(t) for t in said):
            problems.append(session.problem("%s: Orca said nothing of the %s %r" % (label, role, name), mark))
        # The rows of the live process list are this machine's processes,
        # which come and go under the walk (the suite's own among them): the
        # keys and names of its rows are checked offscreen instead.
        processes = session.texts["perf.topProcesses"]
        live = name == processes or processes + "." in said
        if role in ("list", "list item") and not live:
            problems += arrows(session, label, name, said, walk)
    return problems + [session.problem("%s: %d Tab stops and the walk never came round" % (label, STOPS))]


def press(session, label, button, result, live=None, gone="^$", away="Tab", back="shift+Tab", key="space"):
    """Tabs to `button` (a pattern of its name), presses it, and checks that
    `result` (a pattern) is said once, as `removal_heard` does."""
    if focus_to(session, button, most=STOPS) is None:
        return [session.problem("%s: Tab never reached %r" % (label, button))]
    mark = session.mark()
    session.key(key)
    return removal_heard(session, label, mark, result, live, gone, away, back)[1]


def arrived(session, label, button, result, key="space"):
    """Tabs to `button`, presses it, and checks that `result` (a pattern)
    is said once as what it asked for arrives, with Orca's focus then on
    something named: a result that is the content the keys land on (a
    report) is read again when they come back, as any content is."""
    if focus_to(session, button, most=STOPS) is None:
        return [session.problem("%s: Tab never reached %r" % (label, button))]
    mark = session.mark()
    session.key(key)
    index = session.index_said(result, mark)
    if index is None:
        return [session.problem("%s: the result was never said" % label, mark)]
    noted = wait_for(lambda: next((locus for count, locus in loci(session)[mark.loci:] if count > index), None))
    role, _, name = (noted or "").partition(" | ")
    problems = []
    if not name.strip() or re.search(button, name):
        problems.append(session.problem("%s: as the result was said, Orca's focus was on %r" % (label, noted), mark))
    times = sum(1 for t in session.said(mark) if re.search(result, t))
    if times != 1:
        problems.append(session.problem("%s: the result was said %d times" % (label, times), mark))
    return problems


def settle(session, label, button, key="space"):
    """Tabs to `button`, presses it, and waits until the keys are on a live
    control that is not it (a scan's results took its place)."""
    found = focus_to(session, button, most=STOPS)
    if found is None:
        return [session.problem("%s: Tab never reached %r" % (label, button))]
    mark = session.mark()
    session.key(key)
    pressed = found[1]

    def moved():
        for _, locus in loci(session)[mark.loci:]:
            role, _, name = locus.partition(" | ")
            if role in CONTROLS and name.strip() and name != pressed:
                return locus
        return None
    if wait_for(moved) is None:
        return [session.problem("%s: after %r the keys went to no named control" % (label, pressed), mark)]
    return []


def reach(session, accept, key="Tab", most=STOPS):
    """Presses `key` until Orca's focus is on a control whose name `accept`
    (a pattern) takes: (role, name, what Orca said on that last step)."""
    for _ in range(most):
        mark = session.mark()
        found = step(session, key)
        if found is None:
            return None
        if re.search(accept, found[1]):
            return found[0], found[1], said_between(session, mark, found[2])
    return None


def exact(text):
    return "^" + re.escape(text) + r"\.?$"


# Fixtures. The throw-away home already holds two caches.
def files_fixture(home, language):
    """Two large videos, and a report with a copy of it in Downloads."""
    videos = os.path.join(home, "Videos")
    os.makedirs(videos, exist_ok=True)
    for name, megabytes in (("Holiday Film.mkv", 120), ("Beach Trip.mkv", 110)):
        allocated(os.path.join(videos, name), megabytes)
    for folder in ("Documents", "Downloads"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
        with open(os.path.join(home, folder, "report.pdf"), "wb") as f:
            f.write(b"%PDF-1.4 quarterly report\n" * 60000)
    return []


def startup_fixture(home, language):
    autostart = os.path.join(home, ".config", "autostart")
    os.makedirs(autostart, exist_ok=True)
    for label, file, argument in STARTUP:
        with open(os.path.join(autostart, file), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=/usr/bin/true %s\n" % (label, argument))
    return []


APPIMAGE = "Obsidian-1.4.16.AppImage"


def broken_trash_fixture(home, language):
    """An AppImage, and a Trash whose files folder is a plain file: no
    application can be moved there, whoever runs the test."""
    apps = os.path.join(home, "Applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, APPIMAGE), "wb") as f:
        f.write(b"\x7fELF" + b"\0" * 60000)
    os.chmod(os.path.join(apps, APPIMAGE), 0o755)
    trash = os.path.join(home, ".local", "share", "Trash")
    os.makedirs(trash, exist_ok=True)
    with open(os.path.join(trash, "files"), "w") as f:
        f.write("not a folder\n")
    return []


def thumbnails_fixture(home, language):
    folder = os.path.join(home, ".cache", "thumbnails", "normal")
    os.makedirs(folder, exist_ok=True)
    for i in range(3):
        with open(os.path.join(folder, "thumb-%d.png" % i), "wb") as f:
            f.write(b"\x89PNG" + b"\0" * 2000)
    return []


def map_fixture(home, language):
    for folder, size in (("Projects", 3), ("Music", 2), ("Books", 1)):
        os.makedirs(os.path.join(home, folder, "inside"), exist_ok=True)
        allocated(os.path.join(home, folder, "inside", "data.bin"), size)
    return []


SECRET = "secret.txt"

PORTAL = r'''
import sys
from gi.repository import Gio, GLib
NODE = Gio.DBusNodeInfo.new_for_xml("""<node><interface name="org.freedesktop.portal.FileChooser">
<method name="OpenFile"><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method></interface></node>""")
uris = sys.argv[1:]

def called(connection, sender, path, interface, method, parameters, invocation):
    options = parameters.unpack()[2]
    handle = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"),
                                                                 options.get("handle_token", "t"))
    invocation.return_value(GLib.Variant("(o)", (handle,)))
    def answer():
        connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (0, {"uris": GLib.Variant("as", uris)})))
        return False
    GLib.idle_add(answer)

def acquired(connection, name):
    print("ready", flush=True)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/freedesktop/portal/desktop", NODE.interfaces[0], called, None, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, acquired, None)
GLib.MainLoop().run()
'''


def portal_fixture(home, language):
    """A file to shred, and a desktop file chooser on the bus that answers
    with it, as a desktop's own chooser does, without a window."""
    documents = os.path.join(home, "Documents")
    os.makedirs(documents, exist_ok=True)
    path = os.path.join(documents, SECRET)
    with open(path, "w") as f:
        f.write("the combination is 12-34-56\n")
    portal = subprocess.Popen([sys.executable, "-c", PORTAL, "file://" + path], stdout=subprocess.PIPE, text=True)
    if read_line(portal, 60) != "ready":
        stop(portal)
        raise RuntimeError("the stand-in file chooser never took its name on the bus")
    return [portal]


# The advisor's model: a server on this computer that answers the report's
# request with a report, or with words no report can be read from.
REPORT = {
    "summary": "Your computer is healthy; one startup item needs a look.",
    "anomalies": [{"severity": "warning", "title": "Suspicious startup item",
                   "evidence": "Updater runs curl | sh at login", "metric": "1 item"}],
    "recommendations": [{"severity": "warning", "title": "Review startup items",
                         "detail": "Remove the updater if you do not know it.", "actionSection": "startup"}],
    "suggestedActions": [{"title": "Check startup items", "section": "startup", "rationale": "One looks odd."}],
}


class FakeModel(http.server.BaseHTTPRequestHandler):
    broken = False
    # A report whose tool call's arguments are no JSON.
    unreadable = False

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        tools = [t.get("function", {}).get("name") for t in body.get("tools", [])]
        if FakeModel.broken:
            message, finish = {"role": "assistant", "content": "Sorry, I cannot <answer> that"}, "stop"
        elif FakeModel.unreadable and "report_findings" in tools:
            message = {"role": "assistant", "content": None,
                       "tool_calls": [{"id": "call_1", "type": "function",
                                       "function": {"name": "report_findings", "arguments": "{summary: oops"}}]}
            finish = "tool_calls"
        elif "report_findings" in tools:
            message = {"role": "assistant", "content": None,
                       "tool_calls": [{"id": "call_1", "type": "function",
                                       "function": {"name": "report_findings", "arguments": json.dumps(REPORT)}}]}
            finish = "tool_calls"
        else:
            message, finish = {"role": "assistant", "content": json.dumps(REPORT)}, "stop"
        reply = json.dumps({"id": "r", "object": "chat.completion", "model": "llama3.1",
                            "choices": [{"index": 0, "message": message, "finish_reason": finish}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


SERVER = None


def advisor_fixture(broken):
    def fixture(home, language):
        global SERVER
        if SERVER is None:
            SERVER = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeModel)
            threading.Thread(target=SERVER.serve_forever, daemon=True).start()
        FakeModel.broken = broken
        FakeModel.unreadable = False
        config = os.path.join(home, ".config", "Nimbral")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "Nimbral.conf"), "w") as f:
            f.write("[General]\naiEnabled=true\naiConsent=true\naiProvider=openAICompatible\n"
                    "aiBaseURL=http://127.0.0.1:%d/v1\n" % SERVER.server_address[1])
        return []
    return fixture


def advisor_unreadable_fixture(home, language):
    advisor_fixture(False)(home, language)
    FakeModel.unreadable = True
    return []


def act_advisor_unreadable(session, label):
    """A report whose arguments could not be read says so, once."""
    t = session.texts
    return arrived(session, label, exact(t["ai.analyze"]), re.escape(t["ai.error.parse"]))


# What each section is made to do beyond the walk.
def act_advisor_report(session, label):
    t = session.texts
    problems = arrived(session, label, exact(t["ai.analyze"]), "^" + re.escape(REPORT["summary"]))
    w = Walk()
    problems += walk(session, label + ", the report", w)
    heard = w.heard()
    for part in (REPORT["anomalies"][0]["title"], REPORT["anomalies"][0]["evidence"],
                 REPORT["recommendations"][0]["title"], REPORT["recommendations"][0]["detail"]):
        if part not in heard:
            problems.append(session.problem("%s: the keys never reached %r" % (label, part)))
    # An Open button says what it opens.
    section = t["section.startup"]
    for role, name, said in w.stops:
        if name.startswith(t["dash.action.open"]) and not any(section in s for s in said):
            problems.append(session.problem("%s: %r did not say it opens %r (it said %r)" % (label, name, section,
                                                                                              said)))
    return problems


def act_advisor_failure(session, label):
    t = session.texts
    mark = session.mark()
    problems = arrived(session, label, exact(t["ai.analyze"]), "^" + re.escape(t["ai.error.title"]))
    if not any(t["ai.error.parse"] in s for s in session.said(mark)):
        problems.append(session.problem("%s: why the analysis failed was never said" % label, mark))
    return problems


def act_scan_walk(button_key):
    """A scan, then its results walked: every removing button among them
    says where things go."""
    def act(session, label):
        problems = settle(session, label, exact(session.texts[button_key]))
        w = Walk()
        problems += walk(session, label + ", results", w)
        return problems + says_less(session, label + ", results", w)
    return act


def act_cleanup(session, label):
    t = session.texts
    problems = settle(session, label, exact(t["dash.smartScan"]))
    w = Walk()
    problems += walk(session, label + ", results", w) + says_less(session, label + ", results", w)
    headline = "(" + "|".join(pattern(t[k]) for k in ("cleanup.done.allClean", "cleanup.done.freed",
                                                       "menu.movedToTrash", "menu.removedMixed")) + ")\\.?$"
    return problems + press(session, label + ", clean", "^" + pattern(t["cleanup.clean"]) + "$", headline,
                            gone="^" + pattern(t["cleanup.clean"]) + "$")


def act_disk_map(session, label):
    t = session.texts
    scanned = "(" + pattern(t["map.subtitle.scanned"]) + "|" + pattern(t["map.subtitle.scanned.one"]) + ")"
    mapping = "^" + pattern(t["map.scan"]) + "$"
    problems = press(session, label + ", map", mapping, scanned, gone=mapping)
    if problems:
        return problems
    # Rows say their names and sizes. The keys went on at the first row:
    # round to the sidebar, then the screen from its top, the list entered
    # by Tab and its rows read by the arrows.
    w = Walk()
    problems += walk(session, label + ", map", w)
    problems += walk(session, label + ", map from its top", w)
    for name in ("Projects", "Music", "Books"):
        if not any(n == name and re.search(BYTES, " ".join(s)) for _, n, s in w.stops + w.rows):
            problems.append(session.problem("%s: the row %r was never heard with its size" % (label, name)))
    # Return on a folder's row opens it: the new map is said once; Up goes back.
    # The keys may come on at any row, the home's dot-folders included.
    if reach(session, "^(Projects|Music|Books|\\.cache|\\.local)$") is None or \
            (focus(session)[1] != "Projects" and reach(session, "^Projects$", "Up", most=6) is None):
        return problems + [session.problem("%s: the keys never reached the row of 'Projects'" % label)]
    mark = session.mark()
    session.key("Return")
    problems += removal_heard(session, label + ", into Projects", mark, pattern(t["map.subtitle.scanned.one"]),
                              None, "^Projects$")[1]
    return problems + press(session, label + ", up", exact(t["map.up"]), scanned, gone="^" + re.escape(t["map.up"]) + "$")


def act_startup(session, label):
    """A card's Remove, reached by Tab and pressed: the card the keys go on
    at is said, and the result once."""
    t = session.texts
    problems = act_scan_walk("startup.cta")(session, label)
    labels = "(" + "|".join(re.escape(name) for name, _, _ in STARTUP) + ")"
    done = pattern(t["startup.done.trashed"]).replace(".+?", labels, 1)
    return problems + press(session, label + ", a card removed", exact(t["startup.remove"]), done,
                            live="^" + labels + "$", gone=exact(t["startup.remove"]))


def act_failed_uninstall(session, label):
    t = session.texts
    problems = settle(session, label, exact(t["uninst.cta"]))
    if focus_to(session, "^Obsidian", most=20) is None:
        return problems + [session.problem("%s: Tab never reached the AppImage's card" % label)]
    session.key("space")
    uninstall = "^" + pattern(t["uninst.uninstall"]) + "$"
    if focus_to(session, uninstall, "shift+Tab", most=20) is None:
        return problems + [session.problem("%s: Shift+Tab never reached the uninstall button" % label)]
    mark = session.mark()
    session.key("space")
    stayed = pattern(counted(session, "uninst.appsStayed", 1))
    # Nothing went: the button, idle while it worked, may have the keys
    # again (a quick failure) or have handed them on (a slow one).
    problems += removal_heard(session, label + ", failed uninstall", mark, stayed, None, "^$")[1]
    return problems + walk(session, label + ", after the failure")


def act_maintenance(session, label):
    t = session.texts
    w = Walk()
    problems = walk(session, label + ", tasks", w)
    heard = w.heard()
    # Every task is reached, the unavailable ones with their reasons.
    for key in ("maint.dns", "maint.purge", "maint.spotlight", "maint.quicklook", "maint.finder", "maint.periodic"):
        if t[key + ".title"] not in heard:
            problems.append(session.problem("%s: the task %r was never reached" % (label, t[key + ".title"])))
    if t["maint.finder.unavailable"] not in heard:
        problems.append(session.problem("%s: why a task is not offered was never heard" % label))
    # The thumbnail reset says what it does before, and its outcome after.
    verb, title = t["maint.run"], t["maint.quicklook.title"]
    task = title[len(verb) + 1:] if title.lower().startswith(verb.lower() + " ") else title
    run = exact(session.text("a11y.action", verb, task))
    if not any(re.search(run, name) and t["maint.quicklook.detail"] in " ".join(said) for _, name, said in w.stops):
        problems.append(session.problem("%s: the thumbnail reset was never heard with what it does" % label))
    if reach(session, run) is None:
        return problems + [session.problem("%s: Tab never reached the thumbnail reset" % label)]
    mark = session.mark()
    session.key("space")
    done = pattern(t["maint.result.done"])
    problems += removal_heard(session, label + ", thumbnail reset", mark, done, None, "^$")[1]
    left = os.listdir(os.path.join(session.home, ".cache", "thumbnails"))
    if left:
        problems.append(session.problem("%s: the thumbnail cache still holds %r" % (label, left)))
    return problems


def act_shredder(session, label):
    t = session.texts
    added = pattern(counted(session, "shred.added", 1)).replace(".+?", re.escape(SECRET), 1)
    return press(session, label + ", files from the desktop's chooser", exact(t["shred.addFiles"]), added,
                 live="^" + re.escape(t["shred.addFiles"]) + "$") + walk(session, label + ", with a file")


def wait_focus_since(session, mark, name):
    """Waits until Orca's focus, after `mark`, was on a control whose name
    `name` (a pattern) takes: True, or None."""
    return wait_for(lambda: next((True for _, locus in loci(session)[mark.loci:]
                                  if re.search(name, locus.partition(" | ")[2])), None))


def act_tray(session, label):
    t = session.texts
    mark = session.mark()
    session.activate_tray()
    if session.wait_said("^" + re.escape(t["menu.quickScan"]), mark) is None:
        return [session.problem("the tray panel opened without %r said" % t["menu.quickScan"], mark)]
    wait_for(lambda: focus(session)[1] == t["menu.quickScan"])
    problems = walk(session, label)
    if focus(session)[1] != t["menu.quickScan"] and focus_to(session, exact(t["menu.quickScan"]), most=12) is None:
        return problems + [session.problem("%s: Tab never came back to %r" % (label, t["menu.quickScan"]))]
    mark = session.mark()
    session.key("space")
    problems += removal_heard(session, label + ", Quick Scan", mark, "(?m)^" + pattern(t["menu.found"]) + r"\.?$",
                              None, "^" + re.escape(t["menu.quickScan"]) + "$")[1]
    # Closed and opened again from the icon: the panel starts on its first
    # control, the clean button, which still says what goes for good. No key
    # before Orca is there: a Tab sent at once overtakes the panel's
    # activation in Orca's queue, and Orca drops the first control's focus.
    if not session.close_panel():
        return problems + [session.problem("%s: Escape did not put the panel away" % label)]
    mark = session.mark()
    session.activate_tray()
    clean = "^" + pattern(t["menu.clean"]) + "$"
    note = "(%s|%s)" % (pattern(counted(session, "menu.found.inTrash", 1)),
                        pattern(counted(session, "menu.found.inTrash", 2)))

    if wait_focus_since(session, mark, clean) is None:
        problems.append(session.problem("%s: opened again, the panel did not start on its clean button" % label,
                                        mark))
    elif session.wait_said(note, mark) is None:
        problems.append(session.problem("%s: opened again, the clean button was heard without what it deletes "
                                        "for good" % label, mark))
    return problems + opened_app(session, label)


def opened_app(session, label):
    """The panel's "Open Nimbral": the main window takes the keys, and the
    control that has them there is said."""
    t = session.texts
    if focus_to(session, exact(t["menu.open"]), most=12) is None:
        return [session.problem("%s: Tab never reached %r" % (label, t["menu.open"]))]
    mark = session.mark()
    session.key("space")

    def landed():
        for count, locus in loci(session)[mark.loci:]:
            role, _, name = locus.partition(" | ")
            if role in CONTROLS and name.strip() and name != t["menu.open"]:
                return count, name
        return None
    found = wait_for(landed)
    if found is None:
        return [session.problem("%s: after %r the keys went to no named control" % (label, t["menu.open"]), mark)]
    # Orca notes its focus once it has spoken of it.
    if not any(text.startswith(found[1]) for text in session.said(mark)[:found[0]]):
        return [session.problem("%s: after %r the keys went on at %r, never said" % (label, t["menu.open"], found[1]),
                                mark)]
    return []


def tray_fixture(home, language):
    """What the removals' check fills the home with: a file already in the
    Trash among it."""
    removals_fixture(home, language)
    return []


# Stops that say less than the screen.
def removing_buttons(session):
    """A pattern of the names of the buttons that remove."""
    t = session.texts
    names = [t[k] for k in ("cleanup.clean", "menu.clean", "large.moveToTrash", "uninst.uninstall", "uninst.remove",
                            "dup.remove", "startup.remove", "feat.privacy.clean", "rec.action.remove")]
    # The reclaim screens' own verb, fixed English.
    names.append("Clean %@")
    return "^(" + "|".join(pattern(n) for n in names) + ")$"


def says_less(session, label, w):
    """Problems for each stop of the walk that says less than the screen:
    a removing button heard without where things go (the Trash, or for
    good)."""
    where = ["Trash", "papelera", "for good", "definitivamente"]
    removing = removing_buttons(session)
    problems = []
    for role, name, said in w.stops:
        if role != "push button" or not re.search(removing, name):
            continue
        heard = " ".join([name] + said)
        if not any(word in heard for word in where):
            problems.append(session.problem("%s: %r was heard without where things go (%r)" % (label, name, said)))
    return problems


def act_settings(session, label):
    """With the advisor on and its server chosen, every field is walked: the
    server address says the address it holds, where the summary goes."""
    t = session.texts
    w = Walk()
    problems = walk(session, label, w)
    address = "http://127.0.0.1:%d/v1" % SERVER.server_address[1]
    field = [said for role, name, said in w.stops if name == t["settings.ai.baseurl"]]
    if not field:
        problems.append(session.problem("%s: Tab never reached %r" % (label, t["settings.ai.baseurl"])))
    elif not any(address in s for s in field[0]):
        problems.append(session.problem("%s: %r was heard without the address it holds (%r)" % (
            label, t["settings.ai.baseurl"], field[0])))
    return problems


def act_diagnostics(session, label):
    """The disks and the battery are Tab stops of their own; Refresh says,
    once, that they were read again."""
    t = session.texts
    w = Walk()
    problems = walk(session, label, w)
    if not any(role == "panel" for role, _, _ in w.stops) and t["diag.noDisk.title"] not in w.heard():
        problems.append(session.problem("%s: no disk or battery panel was reached by Tab" % label))
    refresh = exact(t["action.refresh"])
    return problems + press(session, label + ", refresh", refresh, pattern(t["diag.refreshed"]),
                            live=refresh)


# A removal that waits because the app's state folder is a link.
STATE_FOLDER = "~/.local/state/Nimbral"


def wait_heard(session, label, clean):
    """Presses the clean button (`clean`, a pattern of its name) twice, each
    time with the state folder a link: the wait is said once as it begins,
    with the folder and what is wrong; Cancel reads what it ends; the
    outcome is said once, by Cancel the first time and by Escape the
    second, and a later visit to the button left behind does not say it."""
    t = session.texts
    waiting = SAID + re.escape(session.text("clean.waiting.noPlace.link", STATE_FOLDER)) + r"\.?$"
    cancelled = SAID + re.escape(t["clean.cancelled"]) + r"\.?$"
    problems = []
    for way in ("Cancel", "Escape"):
        heard = "%s, cancelled by %s" % (label, way)
        if not re.search(clean, focus(session)[1]) and focus_to(session, clean, most=STOPS) is None \
                and focus_to(session, clean, "shift+Tab", most=STOPS) is None:
            return problems + [session.problem("%s: the keys never reached the clean button" % heard)]
        mark = session.mark()
        session.key("space")
        if session.index_said(waiting, mark) is None:
            return problems + [session.problem("%s: the wait was never said" % heard, mark)]
        if way == "Cancel":
            found = focus_to(session, exact(t["action.cancel"]), most=STOPS)
            if found is None:
                return problems + [session.problem("%s: Tab never reached Cancel" % heard, mark)]
            session.harness.speech.quiet()
            told = " ".join(said_between(session, mark, len(session.said(0))))
            if t["clean.waiting.cancel.spoken"] not in told or STATE_FOLDER not in told:
                problems.append(session.problem("%s: Cancel was heard without what it ends and the folder" % heard,
                                                mark))
        again = session.mark()
        session.key("space" if way == "Cancel" else "Escape")
        if session.index_said(cancelled, again) is None:
            problems.append(session.problem("%s: the outcome was never said" % heard, again))
            continue
        session.harness.speech.quiet()
        if way == "Cancel":
            # Away and back to the button the strip leaves (its Close).
            if step(session, "Tab") is None or \
                    focus_to(session, exact(t["action.close"]), "shift+Tab", most=8) is None:
                problems.append(session.problem("%s: Shift+Tab never came back to Close" % heard, again))
            session.harness.speech.quiet()
        said = session.said(mark)
        print("%s, %s: Orca said %r" % (session.language, heard, said))
        for what, pattern_ in (("the wait", waiting), ("the outcome", cancelled)):
            times = sum(1 for text in said if re.search(pattern_, text))
            if times != 1:
                problems.append(session.problem("%s: %s was said %d times" % (heard, what, times), mark))
    return problems


def act_wait(session, label):
    """Smart Cleanup's clean, waiting for the state folder."""
    t = session.texts
    problems = settle(session, label, exact(t["dash.smartScan"]))
    if problems:
        return problems
    return wait_heard(session, label, "^" + pattern(t["cleanup.clean"]) + "$")


def act_wait_tray(session, label):
    """The tray panel's clean, waiting for the state folder."""
    t = session.texts
    mark = session.mark()
    session.activate_tray()
    if session.wait_said("^" + re.escape(t["menu.quickScan"]), mark) is None:
        return [session.problem("the tray panel opened without %r said" % t["menu.quickScan"], mark)]
    wait_for(lambda: focus(session)[1] == t["menu.quickScan"])
    problems = settle(session, label, exact(t["menu.quickScan"]))
    if problems:
        return problems
    return wait_heard(session, label, "^" + pattern(t["menu.clean"]) + "$")


# A removal left by keys while it runs, and come back to. The state folder
# is a link, as dotfile managers make it: every removal waits for it, so the
# keys leave mid-run whatever the machine's pace. They go to the sidebar and
# on to another section; the link is made a folder, so the removal ends while
# they are away (there, or as they come back); the section is chosen again
# and Tab goes into its screen. The outcome is said once from then on, on the
# way in, and the screen shows it rather than its empty state.
STATE_ELSEWHERE = ".state-elsewhere"


def state_link_fixture(inner=None):
    """`inner`'s fixture, with ~/.local/state/Nimbral a link to a folder."""
    def fixture(home, language):
        helpers = inner(home, language) if inner else []
        state = os.path.join(home, ".local", "state")
        os.makedirs(state, exist_ok=True)
        target = os.path.join(home, STATE_ELSEWHERE)
        os.makedirs(target, exist_ok=True)
        link = os.path.join(state, "Nimbral")
        if not os.path.lexists(link):
            os.symlink(target, link)
        return helpers
    return fixture


def state_made_a_folder(session):
    """The link replaced with a folder: the removal waiting for it goes on."""
    link = os.path.join(session.home, ".local", "state", "Nimbral")
    if os.path.islink(link):
        os.unlink(link)
    os.makedirs(link, exist_ok=True)


def left_and_back(section, begin, result, through="maintenance"):
    """The act: `begin` starts the removal on the open section (its problems),
    `result` (a pattern of what must be heard), `through` the section the keys
    go to meanwhile."""
    def act(session, label):
        label += ", left mid-run and come back to"
        problems = begin(session, label)
        if problems:
            return problems
        away = session.mark()
        if not open_section(session, through):
            return [session.problem("%s: the keys never reached %r" % (label, through), away)]
        state_made_a_folder(session)
        back = session.mark()
        if not open_section(session, section):
            return [session.problem("%s: %r could not be opened again (Orca's focus: %r)" % (
                label, section, session.locus()), back)]
        if step(session, "Tab") is None:
            return [session.problem("%s: Tab from the sidebar reached nothing" % label, back)]
        if session.wait_said(result, back) is None:
            return [session.problem("%s: the outcome was never said on coming back" % label, back)]
        problems = []
        early = [t for t in said_between(session, away, back) if re.search(result, t)]
        if early:
            problems.append(session.problem("%s: the outcome was said while the keys were away: %r" % (label, early),
                                            away))
        # Once more on to the next stop: it is not said again.
        step(session, "Tab")
        times = sum(1 for t in session.said(back) if re.search(result, t))
        if times != 1:
            problems.append(session.problem("%s: the outcome was said %d times on coming back" % (label, times),
                                            back))
        return problems
    return act


def begin_steps(session, label, steps):
    """For each (key, pattern[, answer[, lands]]): unless the keys are on a
    control whose name the pattern takes, `key` until they are; then Space on
    it. With `answer` (a pattern), what Space opened (a chooser) answers first:
    it is said, and the keys are back on the control, as its user waits for
    a chooser to close before going on. With `lands` (a pattern), Space takes
    the keys on (a question that opens on its first button): Orca's focus is
    there before the next key, or Orca's late word of it would be taken for
    that key's doing, and the key sent again past the control it sought."""
    for key, target, *more in steps:
        answer, lands = (more + [None, None])[:2]
        if not re.search(target, focus(session)[1]) and focus_to(session, target, key, most=STOPS) is None:
            return [session.problem("%s: %s never reached %r" % (label, key, target))]
        mark = session.mark()
        session.key("space")
        if answer:
            if session.wait_said(answer, mark) is None:
                return [session.problem("%s: %r was never said" % (label, answer), mark)]
            if wait_for(lambda: re.search(target, focus(session)[1])) is None:
                return [session.problem("%s: the keys never came back to %r (Orca's focus: %r)" % (
                    label, target, session.locus()), mark)]
        if lands:
            if wait_focus_since(session, mark, lands) is None:
                return [session.problem("%s: Space on %r never took the keys to %r (Orca's focus: %r)" % (
                    label, target, lands, session.locus()), mark)]
    return []


def begin_steps_act(steps):
    def begin(session, label):
        return begin_steps(session, label, steps)
    return begin


def begin_after_scan(scan_key, *steps):
    """The screen's scan by keys, then `steps` as `begin_steps` takes them."""
    def begin(session, label):
        return settle(session, label, exact(session.texts[scan_key])) or begin_steps(session, label, steps)
    return begin


def act_cleanup_left(session, label):
    t = session.texts
    headline = "(" + "|".join(pattern(t[k]) for k in ("cleanup.done.allClean", "cleanup.done.freed",
                                                       "menu.movedToTrash", "menu.removedMixed")) + ")"
    begin = begin_after_scan("dash.smartScan", ("Tab", "^" + pattern(t["cleanup.clean"]) + "$"))
    return left_and_back("cleanup", begin, headline)(session, label)


def act_privacy_left(session, label):
    t = session.texts
    headline = "(" + "|".join(pattern(t[k]) for k in ("reclaim.done.allClean", "reclaim.done.freed",
                                                       "menu.movedToTrash", "menu.removedMixed")) + ")"
    begin = begin_after_scan("feat.privacy.cta", ("Tab", "^" + pattern(t["feat.privacy.clean"]) + "$"))
    return left_and_back("privacy", begin, headline)(session, label)


def act_duplicates_left(session, label):
    t = session.texts
    headline = "(" + "|".join(pattern(t[k]) for k in ("dup.done.allDone", "dup.done.freed",
                                                       "menu.movedToTrash", "menu.removedMixed")) + ")"
    begin = begin_after_scan("dup.cta", ("Tab", exact(t["dup.keepOne"])),
                             ("shift+Tab", "^" + pattern(t["dup.remove"]) + "$"))
    return left_and_back("duplicates", begin, headline)(session, label)


def act_large_files_left(session, label):
    t = session.texts
    first = BIG_FILES_SWEPT[0]
    moved = "^" + pattern(t["large.moveToTrash"]) + "$"
    begin = begin_after_scan("large.scan", ("Tab", "^" + re.escape(first) + "$"), ("shift+Tab", moved))
    return left_and_back("largeFiles", begin, pattern(counted(session, "large.done", 1)))(session, label)


def act_uninstaller_left(session, label):
    t = session.texts
    begin = begin_after_scan("uninst.cta", ("Tab", "^Obsidian"), ("shift+Tab", "^" + pattern(t["uninst.uninstall"])))
    return left_and_back("uninstaller", begin, pattern(counted(session, "uninst.done.apps", 1)))(session, label)


def act_startup_left(session, label):
    t = session.texts
    labels = "(" + "|".join(re.escape(name) for name, _, _ in STARTUP) + ")"
    begin = begin_after_scan("startup.cta", ("Tab", exact(t["startup.remove"])))
    done = pattern(t["startup.done.trashed"]).replace(".+?", labels, 1)
    return left_and_back("startup", begin, done)(session, label)


def act_shredder_left(session, label):
    t = session.texts
    added = pattern(counted(session, "shred.added", 1)).replace(".+?", re.escape(SECRET), 1)
    begin = begin_steps_act((("Tab", exact(t["shred.addFiles"]), added),
                             ("shift+Tab", "^" + pattern(t["shred.cta"]) + "$", None, exact(t["action.cancel"])),
                             ("Tab", exact(t["shred.confirm.button"]))))
    return left_and_back("shredder", begin, pattern(t["shred.done.title"]))(session, label)


def act_maintenance_left(session, label):
    t = session.texts
    verb, title = t["maint.run"], t["maint.quicklook.title"]
    task = title[len(verb) + 1:] if title.lower().startswith(verb.lower() + " ") else title
    begin = begin_steps_act((("Tab", exact(session.text("a11y.action", verb, task))),))
    done = pattern(t["maint.result.done"]).replace(".+?", re.escape(title), 1)
    return left_and_back("maintenance", begin, done, through="settings")(session, label)


BIG_FILES_SWEPT = ("Holiday Film.mkv", "Beach Trip.mkv")


def appimage_fixture(home, language):
    apps = os.path.join(home, "Applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, APPIMAGE), "wb") as f:
        f.write(b"\x7fELF" + b"\0" * 60000)
    os.chmod(os.path.join(apps, APPIMAGE), 0o755)
    return []


class Entry:
    def __init__(self, label, section, fixture=None, act=None, walk_first=True, tray=False):
        self.label, self.section, self.fixture, self.act = label, section, fixture, act
        self.walk_first, self.tray = walk_first, tray


# The table: every section (some twice, with their failure forced) and the
# tray panel, in the groups that are swept side by side.
GROUPS = {
    "overview": [
        Entry("Dashboard", "dashboard"),
        Entry("AI Advisor report", "aiAdvisor", advisor_fixture(False), act_advisor_report),
        Entry("AI Advisor failure", "aiAdvisor", advisor_fixture(True), act_advisor_failure, walk_first=False),
        Entry("AI Advisor unreadable report", "aiAdvisor", advisor_unreadable_fixture, act_advisor_unreadable,
              walk_first=False),
        Entry("Help", "help"),
    ],
    "cleaning": [
        Entry("Smart Cleanup", "cleanup", tray_fixture, act_cleanup),
        Entry("Browser", "browser", None, act_scan_walk("feat.browser.cta")),
        Entry("Mail", "mail", None, act_scan_walk("feat.mail.cta")),
        Entry("Photos", "photos", None, act_scan_walk("feat.photos.cta")),
        Entry("Privacy", "privacy", thumbnails_fixture, act_scan_walk("feat.privacy.cta")),
        Entry("Smart Cleanup", "cleanup", state_link_fixture(tray_fixture), act_cleanup_left, walk_first=False),
        Entry("Privacy", "privacy", state_link_fixture(thumbnails_fixture), act_privacy_left, walk_first=False),
    ],
    "files": [
        Entry("Duplicates", "duplicates", files_fixture, act_scan_walk("dup.cta")),
        Entry("Large Files", "largeFiles", files_fixture, act_scan_walk("large.scan")),
        Entry("Disk Map", "diskMap", map_fixture, act_disk_map),
        Entry("Shredder", "shredder", portal_fixture, act_shredder),
        Entry("Duplicates", "duplicates", state_link_fixture(files_fixture), act_duplicates_left, walk_first=False),
        Entry("Large Files", "largeFiles", state_link_fixture(files_fixture), act_large_files_left, walk_first=False),
        Entry("Shredder", "shredder", state_link_fixture(portal_fixture), act_shredder_left, walk_first=False),
    ],
    "apps": [
        Entry("Adware", "adware", None, act_scan_walk("feat.adware.cta")),
        Entry("Uninstaller", "uninstaller", broken_trash_fixture, act_failed_uninstall),
        Entry("Startup Items", "startup", startup_fixture, act_startup),
        Entry("Uninstaller", "uninstaller", state_link_fixture(appimage_fixture), act_uninstaller_left,
              walk_first=False),
        Entry("Startup Items", "startup", state_link_fixture(startup_fixture), act_startup_left, walk_first=False),
    ],
    "system": [
        Entry("Performance", "performance"),
        Entry("Diagnostics", "diagnostics", None, act_diagnostics, walk_first=False),
        Entry("Maintenance", "maintenance", thumbnails_fixture, act_maintenance, walk_first=False),
        Entry("Maintenance", "maintenance", state_link_fixture(thumbnails_fixture), act_maintenance_left,
              walk_first=False),
        Entry("Settings", "settings", advisor_fixture(False), act_settings, walk_first=False),
    ],
    "tray": [
        Entry("Tray panel", None, tray_fixture, act_tray, walk_first=False, tray=True),
    ],
    "wait": [
        Entry("State folder wait", "cleanup", state_link_fixture(tray_fixture), act_wait, walk_first=False),
        Entry("State folder wait in the tray panel", None, state_link_fixture(tray_fixture), act_wait_tray,
              walk_first=False, tray=True),
    ],
}


# Orca's debug file, besides what it said, tells where its focus went.
def zombies(session, offset):
    """Orca's notes of a torn-down object after `offset` in its debug file."""
    with open(session.harness.log, encoding="utf-8", errors="replace") as f:
        f.seek(offset)
        return [line.strip()[:240] for line in f if "ZOMBIE" in line]


class NoKeys(Exception):
    """The app's window showed, but no key reached a control in it."""


def sweep(session, entry, offset):
    label = entry.label
    if not started(session):
        raise NoKeys(session.problem("%s: no key reached a control of the app's window" % label))
    start = session.mark()
    problems = []
    if entry.section is not None and not open_section(session, entry.section):
        return [session.problem("%s could not be opened by keys (Orca's focus: %r)" % (label, session.locus()), start)]
    if entry.walk_first:
        problems += walk(session, label)
    if entry.act is not None:
        problems += entry.act(session, label)
    for text in session.said(start):
        if empty(text):
            problems.append(session.problem("%s: Orca said %r, a notification without words" % (label, text), start))
            break
    dead = zombies(session, offset)
    if dead:
        problems.append("%s: %s: Orca's focus passed through torn-down objects: %s" % (
            session.language, label, "; ".join(dead[:3])))
    return problems


def main():
    if len(sys.argv) != 5 or sys.argv[3] not in GROUPS or sys.argv[4] not in ("en", "es"):
        print(__doc__)
        print("groups: " + ", ".join(GROUPS))
        return 2
    app, source, group, language = sys.argv[1:]
    reason = missing()
    if reason:
        print("SKIP: " + reason)
        return SKIP
    began = time.monotonic()
    harness = Harness()
    problems = []
    passed = False
    try:
        harness.start()
        for entry in GROUPS[group]:
            helpers = []

            def fixture(home, lang, entry=entry):
                if entry.fixture:
                    helpers.extend(entry.fixture(home, lang))
            offset = os.path.getsize(harness.log)
            entry_began = time.monotonic()
            found = len(problems)
            try:
                # A window that never took a key is started once more: what
                # is checked here is what a reader hears once keys arrive.
                for attempt in (1, 2):
                    try:
                        problems += session_for(harness, app, source, language, fixture, entry.tray,
                                                lambda session, entry=entry: sweep(session, entry, offset))
                        break
                    except NoKeys as no_keys:
                        print(no_keys, file=sys.stderr)
                        if attempt == 2:
                            problems.append(str(no_keys))
            finally:
                for helper in helpers:
                    stop(helper)
                print("%s in %s took %.0f s" % (entry.label, language, time.monotonic() - entry_began))
                # Told as each entry ends: a run its bound ends still shows them.
                for p in problems[found:]:
                    print(p, file=sys.stderr, flush=True)
        passed = not problems
    finally:
        harness.close(failed=not passed)
        if SERVER is not None:
            SERVER.shutdown()
    print("sweep of %s in %s took %.0f s" % (group, language, time.monotonic() - began))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
