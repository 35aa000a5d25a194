#!/usr/bin/python3
"""Reads every screen of quenvix-a11y-walk over the desktop's accessibility
bus (AT-SPI), as a screen reader does, and fails on what a reader user would
meet: a control inside a container exposed with a window's role, a drop-down
that does not give its current entry as text or value, a control that Tab
never brings the focus to (told by the focus events on the bus), page tabs
that Tab enters elsewhere than at the page shown or that say nothing when a
page is opened from them (once, on the first screen with page tabs), or a focus
mark under 3:1 (measured by the walk itself, from the rendered window).

usage: walk.py WALK_EXECUTABLE
Run under an X server, a session bus and with the accessibility bus reachable
(tests/a11y/run_walk.sh sets them up)."""

import os
import queue
import subprocess
import sys
import threading
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# How long the application may take to appear, to show a screen, or to answer.
TIMEOUT = float(os.environ.get("QUENVIX_A11Y_TIMEOUT", "120"))

WINDOW_ROLES = {Atspi.Role.FRAME, Atspi.Role.WINDOW}
# What a user acts on, and so what Tab has to reach.
CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.RADIO_BUTTON,
    Atspi.Role.COMBO_BOX, Atspi.Role.ENTRY, Atspi.Role.PASSWORD_TEXT, Atspi.Role.SPIN_BUTTON,
    Atspi.Role.SLIDER, Atspi.Role.PAGE_TAB, Atspi.Role.LINK, Atspi.Role.LIST, Atspi.Role.TABLE,
    Atspi.Role.TREE, Atspi.Role.TEXT, Atspi.Role.BUTTON if hasattr(Atspi.Role, "BUTTON") else Atspi.Role.PUSH_BUTTON,
}

# What an exclusive group of choices shows as.
CHOICE_ROLES = {Atspi.Role.RADIO_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.TOGGLE_BUTTON}


class Failure(Exception):
    pass


class App:
    """The walk's process: its lines come in on a thread, so the bus keeps being served while waiting."""

    def __init__(self, executable):
        self.process = subprocess.Popen([executable], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def next_line(self):
        """The next line the walk writes; the bus is served meanwhile."""
        deadline = time.monotonic() + TIMEOUT
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            try:
                line = self.lines.get(timeout=0.01)
            except queue.Empty:
                continue
            if line is None:
                raise Failure("the walk ended early (exit status %s)" % self.process.wait())
            return line
        raise Failure("the walk said nothing for %d s" % TIMEOUT)

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def drain():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def settle(window):
    """Takes in every event the application sent so far: a call it answers comes after them."""
    Atspi.Component.get_extents(window, Atspi.CoordType.SCREEN)
    drain()


def find_application(pid):
    """The application's object on the bus, once it has registered."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                continue
        drain()
        time.sleep(0.05)
    raise Failure("the walk never appeared on the accessibility bus")


def states(obj):
    return obj.get_state_set()


def alive(obj):
    try:
        obj.get_role()
        return True
    except GLib.Error:
        return False


def describe(obj):
    try:
        return "%s '%s'" % (obj.get_role_name(), obj.get_name())
    except GLib.Error:
        return "(gone)"


def current_entry(obj):
    """What a drop-down says it shows: its text, else its value's text."""
    interfaces = obj.get_interfaces()
    if "Text" in interfaces:
        text = Atspi.Text.get_text(obj, 0, -1)
        if text:
            return text
    if "Value" in interfaces and hasattr(Atspi.Value, "get_text"):
        text = Atspi.Value.get_text(obj)
        if text:
            return text
    return ""


def walk_tree(window):
    """Every showing object below the window, with whether it sits in a modal dialog."""
    found = []

    def visit(obj, depth, path):
        for i in range(obj.get_child_count()):
            child = obj.get_child_at_index(i)
            if child is None:
                continue
            state = states(child)
            if not state.contains(Atspi.StateType.SHOWING):
                continue
            found.append((child, depth + 1, path))
            visit(child, depth + 1, path + [child])

    visit(window, 0, [])
    return found


def first_tab_findings(name, width, focused_log):
    """Tab into a list of page tabs lands on the selected one, the page that
    shows, not on whichever tab comes first."""
    findings = []
    entered = set()
    for obj in focused_log:
        if not alive(obj) or obj.get_role() != Atspi.Role.PAGE_TAB:
            continue
        tabs = obj.get_parent()
        if tabs is None or tabs in entered:
            continue
        entered.add(tabs)
        selected = [tabs.get_child_at_index(i) for i in range(tabs.get_child_count())]
        selected = [tab for tab in selected if tab is not None and tab.get_role() == Atspi.Role.PAGE_TAB
                    and states(tab).contains(Atspi.StateType.SELECTED)]
        if selected and obj not in selected:
            findings.append("%s (%s): Tab enters the page tabs at %s while %s is the page shown"
                            % (name, width, describe(obj), describe(selected[0])))
    return findings


def check_page_opening(app, name, width, selected_log):
    """Opens the next page from the page tabs by keys: the tab it opened must
    tell the reader that it is now selected. Whether the screen had page tabs,
    and the findings."""
    del selected_log[:]
    app.send("OPEN")
    line = app.next_line()
    while not line.startswith("OPENED "):
        line = app.next_line()
    opened = line[len("OPENED "):]
    if opened == "-":
        return False, []
    deadline = time.monotonic() + min(TIMEOUT, 10)
    while time.monotonic() < deadline:
        drain()
        if any(alive(obj) and obj.get_role() == Atspi.Role.PAGE_TAB and obj.get_name() == opened
               for obj in selected_log):
            return True, []
        time.sleep(0.02)
    return True, ["%s (%s): opening %s from the page tabs tells nothing of it" % (name, width, opened)]


def check_screen(app, window, name, width, focused_log):
    findings = []
    objects = walk_tree(window)
    for obj, depth, path in objects:
        role = obj.get_role()
        if role in WINDOW_ROLES:
            findings.append("%s (%s): %s inside the window has a window's role" % (name, width, describe(obj)))
        if role == Atspi.Role.COMBO_BOX and not current_entry(obj):
            findings.append("%s (%s): %s gives no current entry as text or value" % (name, width, describe(obj)))

    # The focus goes round once; every control the reader can land on must get it. The
    # control holding the focus as the screen is shown has been reached already: the
    # reader spoke it then (a dialog's only button keeps the focus through every Tab, so
    # no focus event comes for it during the round).
    settle(window)
    holding = [obj for obj in focused_log[-1:] if alive(obj) and states(obj).contains(Atspi.StateType.FOCUSED)]
    focused_log[:] = holding
    app.send("TAB")
    stops = None
    grouped = set()
    while stops is None:
        line = app.next_line()
        if line.startswith("GROUPED "):
            grouped.add(line[len("GROUPED "):])
        elif line.startswith("FOCUSMARK "):
            findings.append("%s (%s): focus mark: %s" % (name, width, line[len("FOCUSMARK "):]))
        elif line.startswith("TABBED "):
            stops = int(line.split()[1])
    settle(window)
    findings += first_tab_findings(name, width, focused_log)
    # What went away during the round (a screen updates in place) is no longer there to reach.
    objects = [entry for entry in objects if alive(entry[0])]
    reached = set()
    for source in focused_log:
        obj = source
        for _ in range(64):
            if obj is None or obj in reached:
                break
            reached.add(obj)
            obj = obj.get_parent()
    # With an in-window dialog open, Tab keeps to it: only what is in it counts. The
    # dialog is the one around where the round ended, found from the focus upwards (the
    # tree walk does not always pass through the layer that holds it).
    modal = None
    obj = focused_log[-1] if focused_log else None
    for _ in range(64):
        if obj is None or not alive(obj):
            break
        if obj.get_role() == Atspi.Role.DIALOG and states(obj).contains(Atspi.StateType.MODAL):
            modal = obj
            break
        obj = obj.get_parent()
    reached_names = {(obj.get_role(), obj.get_name()) for obj in reached if alive(obj)}
    for obj, depth, path in objects:
        if obj.get_role() not in CONTROL_ROLES:
            continue
        state = states(obj)
        if not (state.contains(Atspi.StateType.FOCUSABLE) and state.contains(Atspi.StateType.SENSITIVE)):
            continue
        if modal is not None and modal not in path:
            continue
        if any(p.get_role() == Atspi.Role.COMBO_BOX for p in path):
            continue
        # The tabs of a tab list are one Tab stop; the arrows move between them.
        if obj.get_role() == Atspi.Role.PAGE_TAB and path and path[-1] in reached:
            continue
        # So are the choices of an exclusive group: Tab stops at one, the arrows move between them.
        if obj.get_role() in CHOICE_ROLES and obj.get_name() in grouped:
            continue
        # A column that builds only the cards in sight (the quest studio's) hides a card scrolled
        # away and shows the same quest on another card when it comes back: a control hidden by
        # the end of the round whose like (same role, same name) Tab did reach was reached.
        if obj in reached:
            continue
        if not states(obj).contains(Atspi.StateType.SHOWING) and (obj.get_role(), obj.get_name()) in reached_names:
            continue
        findings.append("%s (%s): Tab never reaches %s" % (name, width, describe(obj)))
    return findings


def log_of_states_set(state):
    """The objects that take `state`, in the order the bus tells; and the
    listener, which must be kept while the log is read."""
    log = []

    def on_change(event):
        if event.detail1 == 1 and event.source is not None:
            log.append(event.source)

    listener = Atspi.EventListener.new(on_change)
    listener.register("object:state-changed:" + state)
    return log, listener


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    Atspi.init()
    focused_log, focus_listener = log_of_states_set("focused")
    selected_log, selected_listener = log_of_states_set("selected")
    page_opened = False

    started = time.monotonic()
    app = App(sys.argv[1])
    findings = []
    screens = 0
    try:
        application = None
        while True:
            line = app.next_line()
            if line.startswith("DONE "):
                expected = int(line.split()[1])
                if expected != screens:
                    raise Failure("the walk showed %d screens, %d were read" % (expected, screens))
                break
            if line.startswith("FOCUSMARK "):
                findings.append(line[len("FOCUSMARK "):])
                continue
            if not line.startswith("SCREEN "):
                continue
            _, name, width = line.split(" ")
            if application is None:
                application = find_application(app.process.pid)
            window = None
            for i in range(application.get_child_count()):
                child = application.get_child_at_index(i)
                if child is not None and states(child).contains(Atspi.StateType.ACTIVE):
                    window = child
            if window is None:
                raise Failure("%s: no active window of the walk on the bus" % name)
            findings += check_screen(app, window, name, width, focused_log)
            if not page_opened:
                page_opened, finding = check_page_opening(app, name, width, selected_log)
                findings += finding
            screens += 1
            app.send("NEXT")
    finally:
        app.close()
    for finding in findings:
        print("FAIL: " + finding)
    print("%d screens read over the accessibility bus in %.1f s: %d findings"
          % (screens, time.monotonic() - started, len(findings)))
    if screens == 0:
        print("no screen was read", file=sys.stderr)
        return 1
    return 1 if findings else 0


def run_main(main):
    """The exit status of a client's main(); a Failure says FAIL and why."""
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    run_main(main)
