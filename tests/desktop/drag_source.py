#!/usr/bin/python3
"""A small window that offers one file for dragging, as a file manager does.

  drag_source.py PATH      shows a 120x120 window at 1440,1040 (outside the main window)
                           titled "velloria-drag-source"; prints READY once shown
                           and DROPPED <action> when a drag from it has ended.
  drag_source.py --uri URI   offers URI (a link, as a browser does) instead of a file
  drag_source.py --text TEXT offers plain text only
Drag it with xdotool (button down on it, move onto the target, button up).
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

if sys.argv[1] == "--text":
    uri, text_only = sys.argv[2], True
elif sys.argv[1] == "--uri":
    uri, text_only = sys.argv[2], False
else:
    uri, text_only = GLib.filename_to_uri(sys.argv[1], None), False

win = Gtk.Window(title="velloria-drag-source")
win.set_default_size(120, 120)
win.move(1440, 1040)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
win.add(box)

targets = [Gtk.TargetEntry.new("text/plain", 0, 1)]
if not text_only:
    targets.insert(0, Gtk.TargetEntry.new("text/uri-list", 0, 0))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, targets, Gdk.DragAction.COPY | Gdk.DragAction.MOVE)


def on_get(widget, context, data, info, time):
    if info == 0:
        data.set_uris([uri])
    else:
        data.set_text(uri, -1)


def on_end(widget, context):
    print("DROPPED", context.get_selected_action().value_nicks if context else "", flush=True)


box.connect("drag-data-get", on_get)
box.connect("drag-end", on_end)
win.connect("destroy", Gtk.main_quit)


def shown(*_):
    print("READY", flush=True)
    return False


win.connect("map-event", shown)
win.show_all()
Gtk.main()
