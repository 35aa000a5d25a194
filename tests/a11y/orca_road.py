#!/usr/bin/python3
"""The Player's road by keyboard alone with Orca reading along: a Director's
pairing request accepted, the order it sends, its action timer started,
proof with a photo picked through the system's file dialog, the Director's
approval, and a chat photo attached the same way. The Player's window gets
nothing but X key events (xdotool, going where the window manager put the
focus); at each step Orca must say what a user needs to hear: the control
with its name and role, its value where it has one, and every notice.

QUENVIX_ORCA_ROAD_STEPS names the parts after the pairing (a comma-separated
list of order, proof, photos; all three when unset): the photos are the two
that go through the file dialog.

usage: orca_road.py ORCA_ROAD_EXECUTABLE
Run under an X server with a window manager, a session bus and with the
accessibility bus reachable (tests/a11y/run_walk.sh with --window-manager)."""

import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import focus_road  # noqa: E402
from focus_road import active_window, active_window_named, focused, focused_named, keys, text_of, wait_for  # noqa: E402
from orca_speech import OrcaSpeech  # noqa: E402
from walk import TIMEOUT, App, Failure, run_main, describe, drain, find_application  # noqa: E402

DIRECTOR = "Mistress"
# At most this many Tab presses to reach a control anywhere in the window.
TAB_STOPS = 60


class Road:
    def __init__(self, app, orca):
        self.app = app
        self.orca = orca
        self._mark = 0
        self.spoken = []
        self._started = time.monotonic()
        # The photos go through the system's file dialog: "photos" adds the
        # proof's photo and the chat's to the road.
        self.steps = os.environ.get("QUENVIX_ORCA_ROAD_STEPS", "order,proof,photos").split(",")

    def ask(self, command, answer):
        self.app.send(command)
        line = self.app.next_line()
        if not line.startswith(answer):
            raise Failure("%s: %s" % (command, line))
        return line[len(answer):].strip()

    def step(self):
        """What Orca says from now on belongs to the next step."""
        self._mark = self.orca.mark()

    def heard(self, what, *fragments):
        try:
            utterance = self.orca.wait_heard(self._mark, what, *fragments)
        except RuntimeError as error:
            raise Failure(str(error))
        self.spoken.append("%5.1f s  %s" % (time.monotonic() - self._started, utterance))
        return utterance

    def tab_until(self, what, reached):
        """Tab until `reached` answers the focused control; that control."""
        passed = []
        for _ in range(TAB_STOPS):
            found = reached()
            if found:
                return found
            before = focused()
            keys("key", "Tab")
            now = wait_for("Tab to move the focus on the way to %s" % what,
                           lambda: focused() not in (None, before) and focused())
            passed.append(describe(now))
        found = reached()
        if not found:
            raise Failure("Tab never reached %s; it went to: %s" % (what, ", ".join(passed)))
        return found

    def tab_to(self, name):
        """Tab until the control of that name has the focus."""
        return self.tab_until(name, lambda: focused_named(name))

    def press(self, name):
        """Space on the focused control of that name."""
        wait_for("the focus on %s" % name, lambda: focused_named(name))
        self.step()
        keys("key", "space")

    def pick_file(self, dialog_title, path):
        """The system's file dialog: a path typed into its name field, then its Open button."""
        wait_for("the file dialog to be the active window",
                 lambda: active_window_named(self.application, dialog_title))
        self.heard("the file dialog", dialog_title, "dialog")
        keys("type", "--delay", "20", path)
        # The name's completion list shows and goes as it is typed, and Orca,
        # taking it for a window of its own, comes back to the dialog as a
        # whole, at its own pace: what it says of the Open button on the way
        # depends on when. So only the focus is followed there.
        self.tab_to("Open")
        self.press("Open")
        wait_for("the file dialog to close", lambda: not active_window_named(self.application, dialog_title))


def pairing(road):
    road.step()
    road.ask("PAIR", "ASKED")
    road.heard("the pairing request dialog", "Incoming Partner Request")
    road.heard("the request's text", DIRECTOR + " wants to connect and sync with you.")
    # The dialog opens on the alias the new contact will get.
    road.heard("the alias field", "Partner Nickname / Alias", "text")
    road.step()
    road.tab_to("Accept & Pair")
    road.heard("the accept button", "Accept & Pair", "button")
    road.press("Accept & Pair")
    road.heard("the pairing notice", "Connected with " + DIRECTOR + "!")


def on_page_tab():
    obj = focused()
    return obj if obj is not None and obj.get_role() == Atspi.Role.PAGE_TAB else None


def open_page(road, name):
    """The rail by Tab, then Down or Up to the page of that name, and Space."""
    road.step()
    road.tab_until("the rail", on_page_tab)
    for key in ["Down"] * 8 + ["Up"] * 8:
        if focused_named(name):
            break
        before = focused()
        keys("key", key)
        wait_for("%s to move along the rail" % key, lambda: focused() not in (None, before))
    wait_for("the focus on the rail's %s" % name, lambda: focused_named(name))
    road.heard("the page's tab", name, "page tab")
    road.press(name)
    wait_for("the page %s open" % name,
             lambda: focused_named(name) and focus_road.states(focused()).contains(Atspi.StateType.SELECTED))


def away_from_orders(road):
    """Another page than the orders: a new order arriving there opens its dialog."""
    open_page(road, "Chat")


def new_order(road):
    road.step()
    title = road.ask("DISPATCH", "DISPATCHED")
    road.heard("the new order dialog", "New Directive Dispatched!", "dialog", "Assigned by " + DIRECTOR)
    # The dialog's default button has the focus as it opens.
    road.heard("the dialog's button", "View in Orders", "button")
    road.press("View in Orders")
    wait_for("the order dialog to close", lambda: not focused_named("View in Orders"))
    road.step()
    road.tab_to("Start")
    road.heard("the timer's start", "Start", "button")
    road.press("Start")
    road.heard("the timer's pause taking the focus", "Pause", "button")
    return title


def proof_and_approval(road, files, title):
    road.step()
    road.tab_to("Submit Proof")
    road.heard("the order's proof button", "Submit Proof", "button")
    road.press("Submit Proof")
    road.heard("the proof dialog", "Proof Submission", "dialog", "Assigned by Director: " + DIRECTOR)
    note = wait_for("the focus on the proof note", lambda: focused_named("Completion Note / Details"))
    road.heard("the proof note", "Completion Note / Details", "text")
    keys("type", "--delay", "20", "Ready to go")
    wait_for("the note typed", lambda: text_of(note) == "Ready to go")
    if "photos" in road.steps:
        attach_proof_photo(road, files)
    road.step()
    road.tab_to("Submit to Director")
    road.heard("the submit button", "Submit to Director", "button")
    road.press("Submit to Director")
    # The timer still runs: the early submission is confirmed first.
    road.heard("the early submission's question", "Incomplete Action Timer", "dialog",
               "left on the action timer (out of 10m)")
    road.heard("its confirming button", "Submit", "button")
    road.press("Submit")
    road.heard("the submission notice", "Submission sent to " + DIRECTOR)
    road.step()
    road.ask("APPROVE", "APPROVED")
    road.heard("the approval notice", "notification", "\"%s\" was approved: +20 Tokens" % title)


def attach_proof_photo(road, files):
    road.step()
    road.tab_to("Attach Photo Proof")
    road.heard("the attach button", "Attach Photo Proof", "button")
    road.press("Attach Photo Proof")
    road.pick_file("Attach Photo Proof", os.path.join(files, "sunset.jpg"))
    # Back in the proof dialog, with the keyboard there.
    road.heard("the proof dialog again", "Proof Submission", "dialog")
    road.step()
    road.tab_to("Change Photo (sunset.jpg)")
    road.heard("the photo attached", "Change Photo (sunset.jpg)", "button")


def chat_photo(road, files):
    open_page(road, "Chat")
    road.step()
    # The list, taking the focus, makes its first entry current and tells it.
    road.tab_to("Mistress, Tap to start encrypted conversation")
    road.heard("the conversation's entry", "Mistress", "Tap to start encrypted conversation")
    road.step()
    keys("key", "Return")
    road.step()
    road.tab_to("Share Pack or Media")
    road.heard("the attach button", "Share Pack or Media", "button")
    road.press("Share Pack or Media")
    road.heard("the share sheet", "Share or Attach Content")
    road.step()
    road.tab_to("Photo Gallery")
    road.heard("the gallery entry", "Photo Gallery", "button")
    road.press("Photo Gallery")
    road.pick_file("Choose a Photo", os.path.join(files, "sunset.jpg"))
    wait_for("the focus on the message field", lambda: focused_named("Message"))
    road.heard("the message field", "Message", "text")
    road.heard("the photo attached", "Attached photo ready to send")
    keys("type", "--delay", "20", "Ready")
    keys("key", "Return")
    text = road.ask("CHATTED", "CHATTED")
    if text != "Ready":
        raise Failure("the chat photo reached the Director with the text %r" % text)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    Atspi.init()
    focus_listener = Atspi.EventListener.new(focus_road.on_focus)
    focus_listener.register("object:state-changed:focused")

    started = time.monotonic()
    orca = OrcaSpeech(drain, TIMEOUT)
    try:
        orca.start()
    except RuntimeError as error:
        raise Failure(str(error))
    app = App(sys.argv[1])
    road = Road(app, orca)
    steps = road.steps
    try:
        files = road.ask("FILES", "FILES ")
        road.application = find_application(app.process.pid)
        wait_for("the window to be active", lambda: active_window(road.application))
        pairing(road)
        if "order" in steps:
            away_from_orders(road)
            title = new_order(road)
            if "proof" in steps:
                proof_and_approval(road, files, title)
        if "photos" in steps:
            chat_photo(road, files)
    except Failure:
        print("Orca said: " + " | ".join(orca.heard_since(0)), file=sys.stderr)
        raise
    finally:
        app.close()
        orca.stop()
    print("Orca spoke %d steps of the road in %.1f s:\n  %s"
          % (len(road.spoken), time.monotonic() - started, "\n  ".join(road.spoken)))
    return 0


if __name__ == "__main__":
    run_main(main)
