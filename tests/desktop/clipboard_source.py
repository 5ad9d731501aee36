#!/usr/bin/python3
"""Puts text on the clipboard, as a user's other program does when they copy.

  clipboard_source.py      reads the text (UTF-8) from stdin, takes the CLIPBOARD
                           selection with it and prints READY; keeps offering it
                           (as its owner) until it is ended.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

text = sys.stdin.buffer.read().decode("utf-8")
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(text, -1)


def owned():
    # The selection is ours once the X server has answered; then say so.
    if clipboard.wait_for_text() == text:
        print("READY", flush=True)
        return False
    return True


from gi.repository import GLib  # noqa: E402

GLib.idle_add(owned)
Gtk.main()
