#!/usr/bin/python3
"""The real window as a screen reader sees it, through AT-SPI.

    accessibility_test.py GLIMBER

Run inside a display and a D-Bus session of its own (run_accessibility_test.sh starts both). Starts the
program on a folder with one archive that holds the text and one file that is no archive, then checks, as
a screen reader would: every control shown has a name, and those a user cannot read off the screen a
description; a search started through AT-SPI lists its hit and counts its problem on a button, which opens
the problems window; the About box and the help window are named too. Exits 0 when all holds, 1 with the faults found.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

import pyatspi

# Roles of what a user acts on or reads from; labels, panes and scroll bars are parts of them.
CONTROL_ROLES = {
    "push button", "check box", "text", "combo box", "list", "progress bar", "table", "tree table",
    "tree", "document text", "entry",
}

faults = []


def fault(text):
    faults.append(text)
    print("FAULT: " + text, file=sys.stderr)


def wait_for(what, find, seconds=20):
    """Polls `find` until it gives something; a fault when it never does."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = find()
        except Exception:  # the tree changes under the walk while windows open and close
            found = None
        if found:
            return found
        time.sleep(0.1)
    fault("never seen: " + what)
    return None


def display_accepts():
    """Whether the X server of $DISPLAY takes connections yet: under load it may still be starting."""
    number = os.environ.get("DISPLAY", "").lstrip(":").split(".")[0]
    with socket.socket(socket.AF_UNIX) as connection:
        try:
            connection.connect("/tmp/.X11-unix/X" + number)
            return True
        except OSError:
            return False


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def shown_controls(window):
    """The controls of a window on screen, without those inside a list (its rows) or a combo box."""
    found = []

    def visit(node, inside):
        if node is None or not showing(node):
            return
        role = node.getRoleName()
        if role in CONTROL_ROLES and not inside:
            found.append(node)
        for child in node:
            visit(child, inside or role in ("list", "table", "tree table", "combo box"))

    visit(window, False)
    return found


def find(window, role, name=None, starting=None):
    for node in walk(window):
        if node.getRoleName() == role and showing(node):
            if name is not None and node.name != name:
                continue
            if starting is not None and not node.name.startswith(starting):
                continue
            return node
    return None


def application(process):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == process.pid:
            return app
    return None


def wait_for_program(process, seconds=20):
    """The program's application on the accessibility bus, or None when it ended or never came."""
    end = time.monotonic() + seconds
    while time.monotonic() < end and process.poll() is None:
        try:
            app = application(process)
        except Exception:  # the bus is still starting
            app = None
        if app:
            return app
        time.sleep(0.1)
    return None


def window_named(app, role, name):
    for window in app:
        if window is not None and window.getRoleName() == role and window.name == name and showing(window):
            return window
    return None


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def check_named(window, where, described=()):
    for control in shown_controls(window):
        if not control.name.strip():
            fault("%s: a %s without a name" % (where, control.getRoleName()))
    for name in described:
        control = next((c for c in shown_controls(window) if c.name == name), None)
        if control is None:
            fault("%s: no control named %r" % (where, name))
        elif not control.description.strip():
            fault("%s: %r has no description" % (where, name))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="glimber-a11y-")
    process = None
    try:
        data = os.path.join(work, "data")
        os.makedirs(data)
        with zipfile.ZipFile(os.path.join(data, "good.zip"), "w") as archive:
            archive.writestr("notes.txt", "the needle is here\n")
        with open(os.path.join(data, "junk.zip"), "w") as junk:
            junk.write("not an archive")
        # A copy of its own keeps its settings file beside it, away from the build.
        program = os.path.join(work, "glimber")
        shutil.copy(sys.argv[1], program)
        if not wait_for("the display", display_accepts):
            return 1
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", TMPDIR=work)
        # A display that has only just come up may still turn the first client away.
        for _ in range(3):
            process = subprocess.Popen([program, data], env=environment)
            app = wait_for_program(process)
            if app or process.poll() is None:
                break
            print("the program could not start (status %d); again" % process.returncode, file=sys.stderr)
            time.sleep(1)
        if not app:
            fault("never seen: the application on the accessibility bus")
        main_window = app and wait_for("the main window", lambda: window_named(app, "frame", "Glimber"))
        if not main_window:
            return 1
        check_named(main_window, "main window", described=(
            "Folders", "Include Sub-directories", "Zip file filter", "Search File Filters", "Search Text",
            "Case sensitive", "Go", "Results", "Progress"))
        # On Linux the toolkit names a combo box by the text it shows, as its label would; the drive box
        # has no label, and says what it is for in its description.
        drives = find(main_window, "combo box")
        if not drives or not drives.description.strip():
            fault("main window: the drive box has no description")

        # A search through AT-SPI: type the text, press Go.
        search_text = find(main_window, "text", "Search Text")
        if search_text:
            search_text.queryEditableText().setTextContents("needle")
        go = find(main_window, "push button", "Go")
        if go:
            press(go)
        problems = wait_for("the problems' button after the search",
                            lambda: find(main_window, "push button", starting="1 problem met"))
        results = find(main_window, "list", "Results")
        rows = [row.name for row in results] if results else []
        if "good.zip" not in rows:
            fault("the results list does not read good.zip: %r" % rows)
        check_named(main_window, "main window after a search", described=(problems.name,) if problems else ())

        if problems:
            press(problems)
            dialog = wait_for("the problems window", lambda: window_named(app, "dialog", "Problems"))
            if dialog:
                check_named(dialog, "problems window", described=("Problems",))
                listed = find(dialog, "tree", "Problems") or find(dialog, "tree table", "Problems")
                texts = [cell.name for cell in walk(listed)] if listed else []
                if "junk.zip" not in texts:
                    fault("the problems list does not read junk.zip: %r" % texts[:12])
                ok = find(dialog, "push button", "OK")
                if ok:
                    press(ok)
                wait_for("the problems window closed", lambda: not window_named(app, "dialog", "Problems"))

        about_button = find(main_window, "push button", "About")
        if about_button:
            press(about_button)
            about = wait_for("the About box", lambda: window_named(app, "dialog", "About"))
            if about:
                check_named(about, "About box")
                ok = find(about, "push button", "OK")
                if ok:
                    press(ok)
                wait_for("the About box closed", lambda: not window_named(app, "dialog", "About"))

        help_button = find(main_window, "push button", "Help")
        if help_button:
            press(help_button)
            help_window = wait_for("the help window", lambda: window_named(app, "frame", "Glimber Help"))
            if help_window:
                check_named(help_window, "help window")
    finally:
        if process is not None:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            try:
                status = process.wait(timeout=20)
                if status != 0:
                    fault("the program ended with status %d" % status)
            except subprocess.TimeoutExpired:
                process.kill()
                fault("the program did not end on SIGTERM")
        shutil.rmtree(work, ignore_errors=True)
    if faults:
        return 1
    print("accessibility: every control is named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
