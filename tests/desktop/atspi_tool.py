#!/usr/bin/python3
"""Reads and drives the program's accessibility tree (AT-SPI), and closes
windows the way a window manager would.

Run with Debian's /usr/bin/python3 (python3-gi, at-spi2-core, libx11).
  atspi_tool.py serve            one JSON request per stdin line, one JSON answer per line
  atspi_tool.py '{"cmd": ...}'   a single request

Requests ({"cmd": name, ...}); every answer is {"ok": true, ...} or {"ok": false, "error": text}:
  apps                                     names of the applications on the bus
  find    {app, match, timeout, all}       elements matching `match` (waits up to timeout s)
  press   {app, match, timeout, action}    find one element and do its press/click action
  focus   {app, match, timeout}            give one element the keyboard focus
  set_text {app, match, timeout, text}     replace an editable element's text
  dump    {app, depth}                     the tree as indented lines, for debugging
  at_point {x, y}                          the deepest element under a screen point
  close_window {window}                    send WM_DELETE_WINDOW to an X window id

`match` filters elements: role (e.g. "push button"; "button" means the same), name
(exact), name_re (regular expression, searched), attrs ({"id": "open-btn"}), states
(list that must all be set, e.g. ["showing"]), within (a match for an ancestor),
index (which of several matches, default 0), prune (roles whose insides are not
searched, e.g. ["table"] to skip a file list). `app` is a regular expression for the
application name (default: any application that has a matching element).
"""

import ctypes
import json
import re
import sys
import time

import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

Atspi.init()

ROLE_ALIASES = {"button": "push button", "push button": "push button"}


def norm_role(role):
    role = (role or "").lower()
    return ROLE_ALIASES.get(role, role)


def safe(fn, default=None):
    try:
        return fn()
    except Exception:  # a node that went away while we looked at it
        return default


def attributes(acc):
    attrs = safe(acc.get_attributes, None) or {}
    return dict(attrs)


def states(acc):
    state_set = safe(acc.get_state_set)
    if state_set is None:
        return []
    return [Atspi.StateType(s).value_nick for s in state_set.get_states()]


def text_of(acc):
    if "Text" not in interfaces(acc):
        return None
    iface = safe(acc.get_text_iface)
    if iface is None:
        return None
    count = safe(lambda: Atspi.Text.get_character_count(iface), 0)
    return safe(lambda: Atspi.Text.get_text(iface, 0, count), None)


def deep_text(acc, depth=0):
    """The text a user reads in this element and below it, embedded objects expanded."""
    own = text_of(acc)
    kids = children(acc)
    if own is None:
        parts = [deep_text(k, depth + 1) for k in kids] if depth < 30 else []
        joined = "".join(p for p in parts if p)
        return joined if joined else (safe(acc.get_name, "") or "")
    if "\ufffc" not in own:
        return own
    out, k = [], 0
    for ch in own:
        if ch == "\ufffc" and k < len(kids):
            out.append(deep_text(kids[k], depth + 1))
            k += 1
        else:
            out.append(ch)
    return "".join(out)


def children(acc):
    n = safe(acc.get_child_count, 0) or 0
    kids = []
    for i in range(n):
        kid = safe(lambda: acc.get_child_at_index(i))
        if kid is not None:
            kids.append(kid)
    return kids


def interfaces(acc):
    return set(safe(acc.get_interfaces, []) or [])


def extents(acc):
    if "Component" not in interfaces(acc):
        return None
    ext = safe(lambda: acc.get_extents(Atspi.CoordType.SCREEN))
    if ext is None:
        return None
    return {"x": ext.x, "y": ext.y, "width": ext.width, "height": ext.height}


def value_of(acc):
    if "Value" not in interfaces(acc):
        return None
    iface = safe(acc.get_value_iface)
    if iface is None:
        return None
    return safe(lambda: Atspi.Value.get_current_value(iface))


def action_names(acc):
    if "Action" not in interfaces(acc):
        return []
    n = safe(acc.get_n_actions, 0) or 0
    return [safe(lambda: acc.get_action_name(i), "") for i in range(n)]


def describe(acc):
    return {
        "role": safe(acc.get_role_name, ""),
        "name": safe(acc.get_name, ""),
        "attrs": attributes(acc),
        "states": states(acc),
        "extents": extents(acc),
        "text": text_of(acc),
        "deepText": deep_text(acc),
        "value": value_of(acc),
        "actions": action_names(acc),
    }


def matches(acc, m):
    if "role" in m and norm_role(safe(acc.get_role_name, "")) != norm_role(m["role"]):
        return False
    name = safe(acc.get_name, "") or ""
    if "name" in m and name != m["name"]:
        return False
    if "name_re" in m and not re.search(m["name_re"], name):
        return False
    if "attrs" in m:
        have = attributes(acc)
        if any(have.get(k) != v for k, v in m["attrs"].items()):
            return False
    if "states" in m:
        have = set(states(acc))
        if not all(s in have for s in m["states"]):
            return False
    if "text_re" in m and not re.search(m["text_re"], deep_text(acc) or ""):
        return False
    return True


def walk(acc, depth=0, limit=60, prune=()):
    yield acc
    if depth >= limit:
        return
    if prune and depth > 0 and norm_role(safe(acc.get_role_name, "")) in prune:
        return
    for kid in children(acc):
        yield from walk(kid, depth + 1, limit, prune)


def applications(app_re):
    desktop = Atspi.get_desktop(0)
    apps = []
    for app in children(desktop):
        name = safe(app.get_name, "") or ""
        if app_re is None or re.search(app_re, name):
            apps.append(app)
    return apps


def search(app_re, m):
    found = []
    for app in applications(app_re):
        safe(app.clear_cache)
        prune = tuple(norm_role(r) for r in m.get("prune", ()))
        roots = [app]
        if "within" in m:
            roots = [a for a in walk(app, prune=prune) if matches(a, m["within"])]
        for root in roots:
            for acc in walk(root, prune=prune):
                if acc is not root and matches(acc, m):
                    found.append(acc)
    return found


def wait_for(req, want_all=False):
    m = req.get("match", {})
    deadline = time.monotonic() + float(req.get("timeout", 10))
    while True:
        found = search(req.get("app"), m)
        index = m.get("index", 0)
        if want_all and found:
            return found
        if len(found) > index:
            return [found[index]]
        if time.monotonic() >= deadline:
            raise LookupError("no element matches " + json.dumps(m, ensure_ascii=False))
        time.sleep(0.1)


def do_press(acc, wanted):
    names = action_names(acc)
    n = len(names)
    order = [wanted] if wanted else ["press", "click", "activate", "jump"]
    for want in order:
        if want in names:
            return acc.do_action(names.index(want)), names[names.index(want)]
    if n > 0 and not wanted:
        return acc.do_action(0), names[0]
    raise LookupError("element has no action %r (has %r)" % (wanted, names))


def close_window(window):
    """Sends WM_DELETE_WINDOW, as a window manager does when the user closes a window."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [
            ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
            ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
            ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
            ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(None)
    if not dpy:
        raise RuntimeError("cannot open the X display")
    ev = XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = int(window)
    ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def dump(app_re, depth_limit):
    lines = []
    for app in applications(app_re):
        safe(app.clear_cache)
        def rec(acc, depth):
            d = describe(acc)
            txt = d["text"]
            lines.append("%s[%s] %r id=%s text=%r states=%s" % (
                "  " * depth, d["role"], d["name"], d["attrs"].get("id"),
                txt[:60] if txt else txt, ",".join(d["states"])))
            if depth < depth_limit:
                for kid in children(acc):
                    rec(kid, depth + 1)
        rec(app, 0)
    return lines


def handle(req):
    cmd = req.get("cmd")
    if cmd == "apps":
        return {"apps": [safe(a.get_name, "") for a in applications(None)]}
    if cmd == "find":
        found = wait_for(req, want_all=bool(req.get("all")))
        return {"elements": [describe(a) for a in found]}
    if cmd == "press":
        acc = wait_for(req)[0]
        done, action = do_press(acc, req.get("action"))
        return {"done": bool(done), "action": action, "element": describe(acc)}
    if cmd == "focus":
        acc = wait_for(req)[0]
        comp = acc.get_component_iface()
        return {"done": bool(comp and Atspi.Component.grab_focus(comp))}
    if cmd == "set_text":
        acc = wait_for(req)[0]
        iface = acc.get_editable_text_iface()
        if iface is None:
            raise LookupError("element is not editable")
        return {"done": bool(Atspi.EditableText.set_text_contents(iface, req["text"]))}
    if cmd == "at_point":
        # The smallest showing element whose box holds a screen point (what is under the mouse).
        x, y = int(req["x"]), int(req["y"])
        best, best_area = None, None
        for app in applications(req.get("app")):
            safe(app.clear_cache)
            for acc in walk(app):
                if acc is app or "showing" not in states(acc):
                    continue
                e = extents(acc)
                if not e or not (e["x"] <= x < e["x"] + e["width"] and e["y"] <= y < e["y"] + e["height"]):
                    continue
                area = e["width"] * e["height"]
                if best_area is None or area <= best_area:
                    best, best_area = acc, area
        if best is None:
            raise LookupError("nothing at %s,%s" % (x, y))
        return {"element": describe(best)}
    if cmd == "dump":
        return {"lines": dump(req.get("app"), int(req.get("depth", 40)))}
    if cmd == "close_window":
        close_window(req["window"])
        return {}
    raise ValueError("unknown command %r" % cmd)


def answer(req):
    try:
        out = handle(req)
        out["ok"] = True
        return out
    except Exception as e:  # every failure goes back to the caller as text
        return {"ok": False, "error": "%s: %s" % (type(e).__name__, e)}


def main():
    if len(sys.argv) > 1 and sys.argv[1] != "serve":
        print(json.dumps(answer(json.loads(sys.argv[1])), ensure_ascii=False))
        return
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            req = json.loads(line)
        except ValueError as e:
            print(json.dumps({"ok": False, "error": "bad request: %s" % e}), flush=True)
            continue
        print(json.dumps(answer(req), ensure_ascii=False), flush=True)


if __name__ == "__main__":
    main()
