#!/usr/bin/python3
"""Puts text on the clipboard, as a user's other program does when they copy.

  clipboard_source.py      reads the text (UTF-8) from stdin, takes the CLIPBOARD
                           selection with it and prints READY; keeps offering it
                           (as its owner) until it is ended.
  clipboard_source.py --html
                           stdin holds markup, a NUL, then the text: offers the
                           markup as text/html beside the text, as a browser or
                           word processor does.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

data = sys.stdin.buffer.read().decode("utf-8")
html = None
if "--html" in sys.argv[1:]:
    html, _, text = data.partition("\0")
else:
    text = data
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)

if html is None:
    clipboard.set_text(text, -1)
else:
    # Gtk.Clipboard cannot offer several types from Python: own the selection
    # through a widget with one target per type.
    owner = Gtk.Invisible()
    owner.realize()
    TYPES = ["text/html", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"]
    for info, name in enumerate(TYPES):
        Gtk.selection_add_target(
            owner, Gdk.SELECTION_CLIPBOARD, Gdk.Atom.intern(name, False), info
        )

    def give(_widget, selection, info, _time):
        if info == 0:
            selection.set(Gdk.Atom.intern("text/html", False), 8, html.encode("utf-8"))
        else:
            selection.set_text(text, -1)

    owner.connect("selection-get", give)
    Gtk.selection_owner_set(owner, Gdk.SELECTION_CLIPBOARD, Gdk.CURRENT_TIME)


def owned():
    # The selection is ours once the X server has answered; then say so.
    if clipboard.wait_for_text() == text:
        print("READY", flush=True)
        return False
    return True


GLib.idle_add(owned)
Gtk.main()
