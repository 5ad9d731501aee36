// The scripts every page runs before its own: the bridge's page-side half and
// the facilities' additions to it.
#include <nlohmann/json.hpp>

#include "shell/bridge.h"

namespace shell {

namespace {

// Installs window.__velloriaShell = {invoke(command, args = {}, options)}. The
// object is frozen and the property neither writable nor configurable, so the
// page cannot swap the transport out from under itself. fetch, JSON and
// encodeURIComponent are captured now, before any page script could replace them.
// Every call is a POST that needs no set-up, so there is no "not ready" state in
// which calls would have to wait.
constexpr std::string_view kBridgeScript = R"JS(
  if (window.__velloriaShell) return;
  const post = window.fetch.bind(window);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const textOf = (error) =>
    typeof error === "string" ? error : error && error.message ? String(error.message) : String(error);

  async function decode(response) {
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
    if (type === "application/json") return parse(await response.text());
    if (type === "text/plain") return response.text();
    return response.arrayBuffer();
  }

  // A saved document travels as a JSON list of numbers, one per byte. For tens of
  // millions of bytes JSON.stringify builds a string four times that size, slowly;
  // such a list is written straight into UTF-8 bytes instead. The text on the
  // wire is the same JSON that JSON.stringify would give.
  const LARGE_LIST = 65536;
  const utf8 = new TextEncoder();

  // Each byte's text with a leading comma (",7", ",42", ",255"), packed little-endian
  // into one word, so a byte costs one table read and one 4-byte store.
  const BYTE_TEXT = new Uint32Array(256);
  const BYTE_TEXT_LENGTH = new Uint8Array(256);
  for (let v = 0; v < 256; v++) {
    const text = "," + v;
    for (let k = 0; k < text.length; k++) BYTE_TEXT[v] |= text.charCodeAt(k) << (8 * k);
    BYTE_TEXT_LENGTH[v] = text.length;
  }

  // Writes a list's JSON text as UTF-8 bytes into `out` from `at` (room for 4
  // bytes per element and 2 more) and returns where it ends, or -1 when an
  // element is not a whole number from 0 to 255 (then the general path encodes
  // the arguments).
  function writeByteList(list, out, words, at) {
    const start = at;
    for (let i = 0; i < list.length; i++) {
      const v = list[i];
      if (typeof v !== "number" || (v & 255) !== v) return -1;
      words.setUint32(at, BYTE_TEXT[v], true);
      at += BYTE_TEXT_LENGTH[v];
    }
    out[start] = 91; // "[" over the first element's comma
    out[at++] = 93; // "]"
    return at;
  }

  // The arguments' JSON text: a string, or UTF-8 bytes written in one buffer
  // when a value is a long list (each long list goes straight into the body).
  function encodeArgs(args) {
    if (args === null || typeof args !== "object" || Object.getPrototypeOf(args) !== Object.prototype ||
        typeof args.toJSON === "function") {
      return stringify(args);
    }
    const isLong = (value) => Array.isArray(value) && value.length >= LARGE_LIST;
    const keys = Object.keys(args);
    if (!keys.some((key) => isLong(args[key]))) return stringify(args);
    // The body in order: encoded text between the long lists, and the lists.
    const pieces = [];
    let size = 0;
    let first = true;
    let text = "{";
    for (const key of keys) {
      const value = args[key];
      if (isLong(value)) {
        text += (first ? "" : ",") + stringify(key) + ":";
        const bytes = utf8.encode(text);
        pieces.push(bytes, value);
        size += bytes.length + value.length * 4 + 2;
        text = "";
      } else {
        const json = stringify(value);
        if (json === undefined) continue;
        text += (first ? "" : ",") + stringify(key) + ":" + json;
      }
      first = false;
    }
    const last = utf8.encode(text + "}");
    pieces.push(last);
    size += last.length;
    const body = new Uint8Array(size);
    const words = new DataView(body.buffer);
    let at = 0;
    for (const piece of pieces) {
      if (piece instanceof Uint8Array) {
        body.set(piece, at);
        at += piece.length;
      } else {
        at = writeByteList(piece, body, words, at);
        if (at < 0) return stringify(args);
      }
    }
    return body.subarray(0, at);
  }

  async function send(command, args) {
    let name;
    try {
      name = encode(command);
    } catch (error) {
      throw "The command name is not valid text: " + textOf(error);
    }
    const body = encodeArgs(args === undefined ? {} : args);
    let response;
    try {
      response = await post(ENDPOINT, {
        method: "POST",
        headers: { "COMMAND_HEADER": name, "Content-Type": "application/json" },
        body,
        cache: "no-store",
      });
    } catch (error) {
      throw "The host did not answer " + command + ": " + textOf(error);
    }
    if (!response.ok) {
      const text = await response.text();
      let reason;
      try {
        reason = parse(text);
      } catch {
        reason = text;
      }
      throw reason;
    }
    return decode(response);
  }

  function invoke(command, args = {}, options) {
    void options;
    return send(String(command), args);
  }

  Object.defineProperty(window, "__velloriaShell", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
)JS";

constexpr std::string_view kDialogScript = R"JS(
  const shell = window.__velloriaShell;
  if (!shell) return;
  const text = (message) => (message === undefined ? "" : String(message));
  window.alert = (message) => shell.invoke("plugin:dialog|message", { message: text(message) });
  window.confirm = (message) => shell.invoke("plugin:dialog|confirm", { message: text(message) });
)JS";

constexpr std::string_view kOpenerScript = R"JS(
  const shell = window.__velloriaShell;
  if (!shell) return;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target ? target.closest("a") : null;
    if (!link || typeof link.href !== "string" || link.href === "") return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    shell.invoke("plugin:opener|open_url", { url: url.href }).catch((reason) => {
      console.error(reason);
    });
  });
)JS";

std::string wrap(std::string_view body) {
  std::string out = "(() => {\n\"use strict\";";
  out += body;
  out += "})();\n";
  return out;
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string bridge_page_script(std::string_view endpoint) {
  std::string script = wrap(kBridgeScript);
  replace_all(script, "ENDPOINT", nlohmann::json(std::string(endpoint)).dump());
  replace_all(script, "COMMAND_HEADER", kCommandHeader);
  return script;
}

std::string dialog_page_script() { return wrap(kDialogScript); }

std::string opener_page_script() { return wrap(kOpenerScript); }

}  // namespace shell
