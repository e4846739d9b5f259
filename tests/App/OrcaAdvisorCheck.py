#!/usr/bin/env python3
"""What Orca says at the AI advisor's clean-up proposal, in English and in
Spanish, with the advisor talking to a model server on this computer that
stages a clean-up of the throw-away home's caches and of the files in its
Trash:
- the proposal sheet is read, as it appears, with how much goes to the Trash
  and how much is deleted for good, and the names of both;
- its list is reached by keys and read with how many rows it truly holds
  (more than it shows); End reaches the last row (a file deleted for good)
  and Home the first, each read as an arrow move reads it, with its fate;
- after the clean-up is confirmed by keys, its outcome is said, and the keys
  are on a live control.

Run inside its own session bus and X server:
    scripts/sandbox-session.sh xvfb-run -a python3 OrcaAdvisorCheck.py <nimbral> <source dir>"""

import http.server
import json
import os
import re
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from OrcaSpeech import run, wait_for  # noqa: E402

TRASHED = ("old-disk-1.iso", "old-disk-2.iso")
# More caches than the list shows at once; the home comes with two more.
CACHES = tuple("cache-%02d" % i for i in range(1, 9))
ITEMS = len(TRASHED) + len(CACHES) + 2


class FakeModel(http.server.BaseHTTPRequestHandler):
    """An OpenAI-compatible chat server: the first turn calls the proposal
    tool, the turn after its result answers in words."""

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        messages = body.get("messages", [])
        if messages and messages[-1].get("role") == "tool":
            message, finish = {"role": "assistant", "content": "I staged a clean-up for you to confirm."}, "stop"
        else:
            message = {"role": "assistant", "content": None,
                       "tool_calls": [{"id": "call_1", "type": "function",
                                       "function": {"name": "propose_cleanup", "arguments": "{}"}}]}
            finish = "tool_calls"
        reply = json.dumps({"id": "chat-1", "object": "chat.completion", "model": "llama3.1",
                            "choices": [{"index": 0, "message": message, "finish_reason": finish}]}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


SERVER = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FakeModel)


def fixture(home, language):
    """The advisor on, pointed at the fake server; caches, and files in the
    Trash."""
    config = os.path.join(home, ".config", "Nimbral")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Nimbral.conf"), "w") as f:
        f.write("[General]\naiEnabled=true\naiConsent=true\naiProvider=openAICompatible\n"
                "aiBaseURL=http://127.0.0.1:%d/v1\n" % SERVER.server_address[1])
    for name in CACHES:
        os.makedirs(os.path.join(home, ".cache", name), exist_ok=True)
        with open(os.path.join(home, ".cache", name, "blob"), "wb") as f:
            f.write(b"\0" * 50000)
    trash = os.path.join(home, ".local", "share", "Trash")
    os.makedirs(os.path.join(trash, "files"), exist_ok=True)
    os.makedirs(os.path.join(trash, "info"), exist_ok=True)
    for name in TRASHED:
        with open(os.path.join(trash, "files", name), "wb") as f:
            f.write(b"\0" * 300000)
        with open(os.path.join(trash, "info", name + ".trashinfo"), "w") as f:
            f.write("[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T10:00:00\n" % os.path.join(home, name))


def fill(text, *args):
    """A format of the string tables as a pattern its filled texts match."""
    parts = re.split(r"(%\d\$@|%\d\$lld|%@|%lld)", text)
    out = ""
    for part in parts:
        out += ".+?" if part.startswith("%") else re.escape(part)
    return out


def check(session):
    t = session.texts
    problems = []
    # To the advisor from the sidebar, then to its chat.
    sections = t["a11y.sections"]
    if session.move_to("Tab", lambda role, name: role in ("list", "list item") and (name == sections or name == t["section.dashboard"])) is None:
        return [session.problem("Tab never reached the sidebar")]
    advisor = t["section.aiAdvisor"]
    if session.move_to("Down", lambda role, name: role == "list item" and name == advisor, 5) is None:
        return [session.problem("Down never reached the advisor's row")]
    session.key("Return")
    chat = t["ai.tab.chat"]
    if session.move_to("Tab", lambda role, name: name == chat, 20) is None:
        return [session.problem("Tab never reached the chat's tab")]
    session.key("space")
    placeholder = t["ai.chat.placeholder"]
    if session.move_to("Tab", lambda role, name: name == placeholder, 20) is None:
        return [session.problem("Tab never reached the chat's input")]

    # The sheet, as it appears.
    mark = session.mark()
    session.type("Free some space")
    session.key("Return")
    title = t["ai.proposal.title"]
    if session.wait_said(lambda said: title in said, mark) is None:
        return [session.problem("the proposal sheet was never announced", mark)]
    heard = " ".join(session.said(mark))
    names = ", ".join(TRASHED)
    for piece in (fill(t["ai.proposal.part.permanent"]), fill(t["ai.proposal.part.trash"]),
                  re.escape(t["ai.proposal.spoken.permanent"].replace("%@", names)),
                  fill(t["ai.proposal.spoken.trash"])):
        if not re.search(piece, heard):
            problems.append(session.problem("the sheet's announcement lacks %r" % piece, mark))

    # Its list: Shift+Tab from Cancel reaches a row, End the last one.
    cancel = "push button | " + t["action.cancel"]
    if wait_for(lambda: session.locus() == cancel) is None:
        problems.append(session.problem("the sheet did not open on %r" % t["action.cancel"], mark))
    mark = session.mark()
    row = session.press("shift+Tab")
    if row is None or row[0] != "list item":
        problems.append(session.problem("Shift+Tab from Cancel did not reach the list (focus: %r)" % (row,), mark))
    else:
        # Orca's own words for a list it enters count the rows it was given;
        # the list's name says how many it holds (the app's own caches may
        # add to the fixture's).
        counted = session.wait_said(r"List with \d+ items?", mark)
        holding = re.escape(t["ai.proposal.items"]) + r"\D{0,3}(\d+)"
        holds = re.search(holding, session.wait_said(holding, mark) or "")
        if counted is None or holds is None or int(holds.group(1)) < ITEMS \
                or re.search(r"List with (\d+)", counted).group(1) != holds.group(1):
            problems.append(session.problem("the list was not said to hold its %d or more rows" % ITEMS, mark))
        first = row[1]
        for key, want, fate in (("End", TRASHED[-1], t["ai.proposal.row.permanent"]),
                                ("Home", first, None)):
            mark = session.mark()
            reached = session.press(key)
            if reached is None or reached[1] != want:
                problems.append(session.problem("%s did not reach the row %r (focus: %r)" % (key, want, reached), mark))
            elif session.wait_said(lambda said: want in said and (fate is None or fate in said), mark) is None:
                problems.append(session.problem("the row %s reached was not read%s"
                                                % (key, " as deleted for good" if fate else ""), mark))

    # Confirmed by keys: the outcome is said.
    confirm = t["ai.proposal.confirm.permanent"]
    if session.move_to("Tab", lambda role, name: name == confirm, 6) is None:
        return problems + [session.problem("Tab never reached %r" % confirm)]
    mark = session.mark()
    session.key("space")
    deleted = re.compile(fill(t["ai.cleaned.permanent"]))
    if session.wait_said(deleted.search, mark) is None:
        problems.append(session.problem("the clean-up's outcome was never said", mark))
    elif session.locus() is None:
        problems.append(session.problem("nothing has the keys after the clean-up", mark))
    return problems


if __name__ == "__main__":
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()
    try:
        sys.exit(run(check, fixture=fixture))
    finally:
        SERVER.shutdown()
