#!/usr/bin/python3
"""The client as a screen reader meets it over AT-SPI, and nothing else.

  atspi_reader.py read
      Prints the main window as a tree: role, name, the label tied to it, description,
      and "focusable"; a focusable control that nothing names is marked UNNAMED.
  atspi_reader.py converse HOST NAME LINE REPLY
      Sets the destination, the own name and the message line through AT-SPI, presses
      "送信", prints "sent", then waits until a screen reader has been told of REPLY both as
      text inserted and as a notification that appeared, and prints "announced: ..." for
      each (exit 1 when either never comes).
  atspi_reader.py menu MENU ITEM CLOSE
      Presses the menu item, prints how long the press took to return, prints the dialog it
      opened as `read` does and leaves it with its button CLOSE.
"""

import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "mirevo"  # the program's file name
MAIN_CAPTION = "Mirevo For Windows クライアント"


def wait_for(find, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    return None


def application():
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == APPLICATION:
                return app
        return None

    return wait_for(find)


def windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def window_named(app, caption, seconds=20.0):
    def find():
        for window in windows(application() if app is None else app):
            if window is not None and window.name == caption and \
                    window.getState().contains(pyatspi.STATE_SHOWING):
                return window
        return None

    return wait_for(find, seconds)


def descendants(obj, depth=0):
    yield depth, obj
    for index in range(obj.childCount):
        child = obj.getChildAtIndex(index)
        if child is not None:
            yield from descendants(child, depth + 1)


def label_of(obj):
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for index in range(relation.getNTargets()):
                return relation.getTarget(index).name
    return ""


def spoken_name(obj):
    """A combo box is named by its label; its own name is its current text."""
    if obj.getRole() == pyatspi.ROLE_COMBO_BOX:
        return label_of(obj)
    return obj.name or label_of(obj)


def describe(obj):
    states = obj.getState()
    words = ["[%s]" % obj.getRoleName(), repr(obj.name)]
    label = label_of(obj)
    if label:
        words.append("labelled-by %r" % label)
    if obj.description:
        words.append("description %r" % obj.description)
    if states.contains(pyatspi.STATE_FOCUSABLE):
        words.append("focusable")
        if not spoken_name(obj).strip():
            words.append("UNNAMED")
    return " ".join(words)


def read(window, depth=0):
    print("  " * depth + describe(window), flush=True)
    if window.getRole() == pyatspi.ROLE_POPUP_MENU:
        return  # a menu's items are read when it opens
    for index in range(window.childCount):
        child = window.getChildAtIndex(index)
        if child is not None:
            read(child, depth + 1)


def find(window, role, name):
    for _, obj in descendants(window):
        if obj is not window and obj.getRole() == role and spoken_name(obj) == name:
            return obj
    raise SystemExit("no %s named %r" % (role, name))


def set_text(window, name, text):
    field = find(window, pyatspi.ROLE_TEXT, name)
    field.queryEditableText().setTextContents(text)


def press(window, role, name):
    control = find(window, role, name)
    actions = control.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) in ("Press", "press", "click", "Toggle"):
            actions.doAction(index)
            return
    actions.doAction(0)


def converse(host, own_name, line, reply):
    main = window_named(None, MAIN_CAPTION)
    if main is None:
        raise SystemExit("no main window")
    heard = {}
    loop = GLib.MainLoop()

    def on_event(event):
        source = event.source
        if event.type.startswith("object:text-changed:insert"):
            said = str(event.any_data)
        elif source.getRole() == pyatspi.ROLE_NOTIFICATION and event.detail1 == 1:
            said = source.name
        else:
            return
        if reply in said:
            heard[event.type] = "announced: %s by [%s] %r: %r" % (
                event.type, source.getRoleName(), spoken_name(source), said)
            if len(heard) == 2:
                loop.quit()

    kinds = ("object:text-changed:insert", "object:state-changed:showing")
    pyatspi.Registry.registerEventListener(on_event, *kinds)
    set_text(main, "相手先ホスト名", host)
    set_text(main, "自分の名前", own_name)
    set_text(main, "ﾒｯｾｰｼﾞ", line)
    press(main, pyatspi.ROLE_PUSH_BUTTON, "送信")
    print("sent", flush=True)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_event, *kinds)
    for said in heard.values():
        print(said, flush=True)
    return 0 if len(heard) == 2 else 1


def menu(menu_name, item_name, close):
    app = application()
    main = window_named(app, MAIN_CAPTION)
    item = find(find(main, pyatspi.ROLE_MENU_ITEM, menu_name), pyatspi.ROLE_MENU_ITEM, item_name)
    before = {w.name for w in windows(app) if w is not None}
    started = time.monotonic()
    try:
        item.queryAction().doAction(0)
        print("returned after %.1f s" % (time.monotonic() - started), flush=True)
    except GLib.GError as error:
        print("no reply after %.1f s: %s" % (time.monotonic() - started, error.message),
              flush=True)

    def opened():
        for window in windows(app):
            if window is not None and window.getState().contains(pyatspi.STATE_SHOWING) and \
                    window.getRole() == pyatspi.ROLE_DIALOG:
                return window
        return None

    dialog = wait_for(opened)
    if dialog is None:
        raise SystemExit("no dialog opened; windows before: %r" % sorted(before))
    read(dialog)
    press(dialog, pyatspi.ROLE_PUSH_BUTTON, close)

    def closed():
        try:
            return None if dialog.getState().contains(pyatspi.STATE_SHOWING) else True
        except Exception:  # gone from the bus
            return True

    if wait_for(closed) is None:
        raise SystemExit("the dialog did not close")
    return 0


def main(arguments):
    command = arguments[0]
    if command == "read":
        app = application()
        if app is None:
            raise SystemExit("the client is not on the accessibility bus")
        read(window_named(app, MAIN_CAPTION))
        return 0
    if command == "converse":
        return converse(*arguments[1:5])
    if command == "menu":
        return menu(*arguments[1:4])
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
