#!/usr/bin/python3
"""Attaches a chat photo through the system's file dialog by keyboard alone
(X key events typed with xdotool, going where the window manager put the
focus) and reads the window over the accessibility bus, as a screen reader
does, after each way the dialog can end: a photo chosen, the dialog
cancelled, a file that is no picture. Before that it enters the message
list and moves in it by the arrows, each entry told as it becomes current. Each time the window must be active
again with the focus on the message field, typed text must arrive there, and
what the window tells of the outcome must reach the bus (the refusal as an
notice with its text, spoken as it shows).

With QUENVIX_A11Y_ORCA=1 Orca itself reads along, and each step must be
heard from it: the control with its name and role, the dialog, the notice.

usage: focus_road.py FOCUS_ROAD_EXECUTABLE
Run under an X server with a window manager, a session bus and with the
accessibility bus reachable (tests/a11y/run_walk.sh with --window-manager)."""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from orca_speech import OrcaSpeech  # noqa: E402
from walk import TIMEOUT, App, Failure, run_main, alive, describe, drain, find_application, states  # noqa: E402

# What the window tells without moving the focus, as readers speak it when it shows.
NOTICE_ROLES = {Atspi.Role.NOTIFICATION, Atspi.Role.ALERT}
ALERT_SHOWN = []
FOCUSED = []


def on_focus(event):
    if event.detail1 == 1 and event.source is not None:
        FOCUSED.append(event.source)


def on_showing(event):
    try:
        if event.detail1 == 1 and event.source is not None and event.source.get_role() in NOTICE_ROLES:
            ALERT_SHOWN.append(event.source.get_name())
    except GLib.Error:
        pass


def wait_for(what, test):
    """Serves the bus until `test` answers something true; that answer."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        drain()
        answer = test()
        if answer:
            return answer
        time.sleep(0.02)
    last = FOCUSED[-1] if FOCUSED else None
    raise Failure("waited %d s for %s (the focus last went to %s%s)"
                  % (TIMEOUT, what, describe(last) if last is not None else "nothing",
                     "" if last is None or not alive(last) or states(last).contains(Atspi.StateType.FOCUSED)
                     else ", which lost it since"))


def keys(*arguments):
    """X key events through the server, to whichever window has the focus."""
    subprocess.run(["xdotool"] + list(arguments), check=True)


class Listener:
    """What a reader says at each step, when Orca reads along; nothing otherwise."""

    def __init__(self, orca):
        self.orca = orca
        self._mark = 0

    def step(self):
        if self.orca:
            self._mark = self.orca.mark()

    def heard(self, what, *fragments):
        if not self.orca:
            return
        try:
            self.orca.wait_heard(self._mark, what, *fragments)
        except RuntimeError as error:
            raise Failure(str(error))


def focused():
    """What the reader last heard took the focus, while it still has it."""
    for obj in reversed(FOCUSED[-1:]):
        if alive(obj) and states(obj).contains(Atspi.StateType.FOCUSED):
            return obj
    return None


def focused_named(name):
    obj = focused()
    return obj if obj is not None and obj.get_name() == name else None


def focused_not_named(name):
    obj = focused()
    return obj if obj is not None and obj.get_name() != name else None


def active_window(application):
    for i in range(application.get_child_count()):
        child = application.get_child_at_index(i)
        if child is not None and alive(child) and states(child).contains(Atspi.StateType.ACTIVE):
            return child
    return None


def active_window_named(application, name):
    window = active_window(application)
    return window if window is not None and window.get_name() == name else None


def text_of(obj):
    return Atspi.Text.get_text(obj, 0, -1) if "Text" in obj.get_interfaces() else ""


def open_file_dialog(app, application, listener):
    listener.step()
    app.send("RESET")
    line = app.next_line()
    if line != "READY":
        raise Failure(line)
    chat = wait_for("the conversation to be the active window", lambda: active_window(application))
    wait_for("the focus on the attach button", lambda: focused_named("Share Pack or Media"))
    listener.heard("the attach button", "Share Pack or Media", "button")
    listener.step()
    keys("key", "space")
    wait_for("the share sheet to take the focus", lambda: focused_not_named("Share Pack or Media"))
    listener.heard("the share sheet", "Share or Attach Content")
    for _ in range(12):
        if focused_named("Photo Gallery"):
            break
        before = focused()
        keys("key", "Tab")
        wait_for("Tab to move the focus in the share sheet", lambda: focused() not in (None, before))
    wait_for("the focus on Photo Gallery", lambda: focused_named("Photo Gallery"))
    listener.heard("the gallery entry", "Photo Gallery", "button")
    listener.step()
    keys("key", "space")
    wait_for("the file dialog to be the active window", lambda: active_window_named(application, "Choose a Photo"))
    listener.heard("the file dialog", "Choose a Photo")
    return chat


def check_back_at_field(application, chat, case, listener):
    window = wait_for("%s: the conversation to be the active window again" % case,
                      lambda: active_window(application))
    if window.get_name() != chat.get_name():
        raise Failure("%s: the active window is %s" % (case, describe(window)))
    field = wait_for("%s: the focus on the message field" % case, lambda: focused_named("Message"))
    listener.heard("%s: the message field" % case, "Message")
    before = text_of(field)
    keys("type", "--delay", "30", "ok")
    wait_for("%s: typed text in the message field" % case, lambda: text_of(field) == before + "ok")
    keys("key", "BackSpace", "BackSpace")
    wait_for("%s: the message field emptied again" % case, lambda: text_of(field) == before)


def index_in_parent(obj):
    try:
        return obj.get_index_in_parent()
    except GLib.Error:
        return -1


def focused_entry_of(list_obj):
    obj = focused()
    return obj if obj is not None and obj.get_parent() == list_obj else None


def walk_the_messages(app, application, listener):
    """Shift+Tab from the attach button into the message list: the reader must
    hear the entry the arrows move on from, not only that a list took the focus,
    and every arrow must move it to the next entry and say so."""
    listener.step()
    app.send("RESET")
    line = app.next_line()
    if line != "READY":
        raise Failure(line)
    wait_for("the focus on the attach button", lambda: focused_named("Share Pack or Media"))
    messages = None
    for _ in range(12):
        before = focused()
        keys("key", "shift+Tab")
        wait_for("Shift+Tab to move the focus", lambda: focused() not in (None, before))
        obj = focused()
        if obj.get_role() == Atspi.Role.LIST and obj.get_name() == "Messages":
            messages = obj
            break
        if obj.get_parent() is not None and obj.get_parent().get_name() == "Messages":
            messages = obj.get_parent()
            break
    if messages is None:
        raise Failure("Shift+Tab never reached the message list")
    entry = wait_for("entering the message list: its current entry told", lambda: focused_entry_of(messages))
    listener.heard("the current message", entry.get_name())
    for key in ("Up", "Down"):
        before = index_in_parent(entry)
        listener.step()
        keys("key", key)
        entry = wait_for("%s in the message list: the next entry told" % key,
                         lambda: (lambda e: e if e is not None and index_in_parent(e) != before else None)(
                             focused_entry_of(messages)))
        listener.heard("the message after %s" % key, entry.get_name())


def showing_label(window, text):
    def visit(obj, depth):
        if depth > 40:
            return False
        for i in range(obj.get_child_count()):
            child = obj.get_child_at_index(i)
            if child is None or not states(child).contains(Atspi.StateType.SHOWING):
                continue
            if child.get_name() == text or visit(child, depth + 1):
                return True
        return False

    return visit(window, 0)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    Atspi.init()
    focus_listener = Atspi.EventListener.new(on_focus)
    focus_listener.register("object:state-changed:focused")
    showing_listener = Atspi.EventListener.new(on_showing)
    showing_listener.register("object:state-changed:showing")

    started = time.monotonic()
    orca = None
    if os.environ.get("QUENVIX_A11Y_ORCA") == "1":
        orca = OrcaSpeech(drain, TIMEOUT)
        try:
            orca.start()
        except RuntimeError as error:
            raise Failure(str(error))
    listener = Listener(orca)
    app = App(sys.argv[1])
    try:
        app.send("FILES")
        line = app.next_line()
        if not line.startswith("FILES "):
            raise Failure(line)
        files = line[len("FILES "):]
        application = find_application(app.process.pid)

        cases = os.environ.get("QUENVIX_FOCUS_ROAD_CASES", "list,cancelled,refused,accepted").split(",")
        if "list" in cases:
            walk_the_messages(app, application, listener)
        if "cancelled" in cases:
            chat = open_file_dialog(app, application, listener)
            listener.step()
            keys("key", "Escape")
            check_back_at_field(application, chat, "cancelled", listener)

        for case, name in (("refused", "broken.jpg"), ("accepted", "sunset.jpg")):
            if case not in cases:
                continue
            chat = open_file_dialog(app, application, listener)
            del ALERT_SHOWN[:]
            keys("type", "--delay", "20", os.path.join(files, name))
            listener.step()
            keys("key", "Return")
            check_back_at_field(application, chat, case, listener)
            if case == "refused":
                wait_for("the refusal told as a notice",
                         lambda: any(text.startswith("Could not attach image: ") for text in ALERT_SHOWN))
                listener.heard("the refusal", "Could not attach image")
            else:
                wait_for("the attached photo shown",
                         lambda: showing_label(active_window(application), "Attached photo ready to send"))
    finally:
        app.close()
        if orca:
            orca.stop()
    print("the road took %s, the file dialog each time back at the message field%s, in %.1f s"
          % (" / ".join(cases), ", as Orca spoke it" if orca else "", time.monotonic() - started))
    return 0


if __name__ == "__main__":
    run_main(main)
