// The request the bridge posts for one call: the argument object as JSON text
// in the body, or raw bytes as the body with the arguments in a header.
import type { InvokeOptions } from "./api";

// Taken when the script starts, before any page script could replace them.
const stringify = JSON.stringify;
const encode = encodeURIComponent;
const isArray = Array.isArray;
const keysOf = Object.keys;
const prototypeOf = Object.getPrototypeOf;
const plainObject = Object.prototype;
const ByteArray = Uint8Array;
const listOf = Array.from;
const utf8 = new TextEncoder();

/** The names of the bridge's request headers, which the host decides. */
export interface HeaderNames {
  command: string;
  args: string;
  /** The body's length in bytes: the page may not set Content-Length. */
  length: string;
}

export interface BridgeRequest {
  headers: Record<string, string>;
  body: string | Uint8Array;
}

/** A plain list of at least this many elements is written by writeByteList;
 * shorter ones are not worth a buffer of four bytes an element. */
export const LARGE_LIST = 65536;

/** The text of a thrown value, as the page shows a failure. */
export const textOf = (error: unknown): string =>
  typeof error === "string"
    ? error
    : error && (error as { message?: unknown }).message
      ? String((error as { message: unknown }).message)
      : String(error);

// Bytes travel as a JSON list of numbers, one per byte, wherever they sit in
// the arguments.
const bytesAsList = (_key: string, value: unknown): unknown =>
  value instanceof ByteArray ? listOf(value) : value;

/** JSON.stringify, with each Uint8Array written as the list of its bytes. */
export const toJson = (value: unknown): string => stringify(value, bytesAsList);

// Each byte's text with a leading comma (",7", ",42", ",255"), packed
// little-endian into one word, so a byte costs one table read and one 4-byte
// store.
const BYTE_TEXT = new Uint32Array(256);
const BYTE_TEXT_LENGTH = new Uint8Array(256);
for (let v = 0; v < 256; v++) {
  const text = "," + v;
  for (let k = 0; k < text.length; k++) BYTE_TEXT[v] |= text.charCodeAt(k) << (8 * k);
  BYTE_TEXT_LENGTH[v] = text.length;
}

/**
 * Writes a list's JSON text as UTF-8 bytes into `out` (whose bytes `words`
 * views) from `at`, which needs room for 4 bytes an element and 2 more, and
 * returns where the text ends; -1 when an element is not a whole number from
 * 0 to 255 (the caller then falls back to JSON.stringify).
 */
export function writeByteList(
  list: ArrayLike<unknown>,
  out: Uint8Array,
  words: DataView,
  at: number,
): number {
  const start = at;
  if (list instanceof ByteArray) {
    for (let i = 0; i < list.length; i++) {
      const v = list[i];
      words.setUint32(at, BYTE_TEXT[v], true);
      at += BYTE_TEXT_LENGTH[v];
    }
  } else {
    for (let i = 0; i < list.length; i++) {
      const v = list[i];
      if (typeof v !== "number" || (v & 255) !== v) return -1;
      words.setUint32(at, BYTE_TEXT[v], true);
      at += BYTE_TEXT_LENGTH[v];
    }
  }
  if (at === start) {
    out[at++] = 91; // "["
  } else {
    out[start] = 91; // "[" over the first element's comma
  }
  out[at++] = 93; // "]"
  return at;
}

// A value that writeByteList writes: bytes of any length, or a long plain
// list. Anything with its own toJSON is left to JSON.stringify.
const isByteList = (value: unknown): value is ArrayLike<unknown> =>
  (value instanceof ByteArray || (isArray(value) && value.length >= LARGE_LIST)) &&
  typeof (value as { toJSON?: unknown }).toJSON !== "function";

/**
 * The arguments' JSON text, the same text as toJson gives: a string, or UTF-8
 * bytes in one buffer when a value of a plain argument object is a byte list.
 * For tens of millions of bytes JSON.stringify would build a string four times
 * that size, slowly, and Array.from a list of as many numbers first.
 */
export function encodeArgs(args: unknown): string | Uint8Array {
  if (
    args === null ||
    typeof args !== "object" ||
    prototypeOf(args) !== plainObject ||
    typeof (args as { toJSON?: unknown }).toJSON === "function"
  ) {
    return toJson(args);
  }
  const record = args as Record<string, unknown>;
  const keys = keysOf(record);
  const values = keys.map((key) => record[key]);
  if (!values.some(isByteList)) return toJson(args);
  // The body in order: encoded text between the byte lists, and the lists.
  const pieces: (Uint8Array | ArrayLike<unknown>)[] = [];
  const isText: boolean[] = [];
  let size = 0;
  let first = true;
  let text = "{";
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i]!;
    const value = values[i];
    if (isByteList(value)) {
      text += (first ? "" : ",") + stringify(key) + ":";
      const bytes = utf8.encode(text);
      pieces.push(bytes, value);
      isText.push(true, false);
      size += bytes.length + value.length * 4 + 2;
      text = "";
    } else {
      const json = toJson(value) as string | undefined;
      if (json === undefined) continue;
      text += (first ? "" : ",") + stringify(key) + ":" + json;
    }
    first = false;
  }
  const last = utf8.encode(text + "}");
  pieces.push(last);
  isText.push(true);
  size += last.length;
  const body = new ByteArray(size);
  const words = new DataView(body.buffer);
  let at = 0;
  for (let i = 0; i < pieces.length; i++) {
    const piece = pieces[i]!;
    if (isText[i]) {
      body.set(piece as Uint8Array, at);
      at += piece.length;
    } else {
      at = writeByteList(piece, body, words, at);
      if (at < 0) return toJson(args);
    }
  }
  return body.subarray(0, at);
}

/**
 * The length in bytes of `text` as fetch sends it: UTF-8, a lone surrogate
 * becoming U+FFFD (three bytes), without building the bytes.
 */
export function utf8Length(text: string): number {
  let length = text.length;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) continue;
    length += unit < 0x800 ? 1 : 2;
    // A surrogate pair: two units, four bytes in all.
    if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next < 0xe000) i++;
    }
  }
  return length;
}

const lengthOf = (body: string | Uint8Array): string =>
  String(typeof body === "string" ? utf8Length(body) : body.byteLength);

/**
 * The headers and body of a call. Throws the text of the refusal when the
 * call cannot be put into a request.
 */
export function buildRequest(
  command: string,
  args: unknown,
  options: InvokeOptions | undefined,
  names: HeaderNames,
): BridgeRequest {
  let name: string;
  try {
    name = encode(command);
  } catch (error) {
    throw "The command name is not valid text: " + textOf(error);
  }
  const raw = options === null || options === undefined ? undefined : options.body;
  if (raw === undefined) {
    const body = encodeArgs(args);
    return {
      headers: {
        [names.command]: name,
        [names.length]: lengthOf(body),
        "Content-Type": "application/json",
      },
      body,
    };
  }
  if (!(raw instanceof ByteArray)) {
    throw "The body of a call to " + command + " must be a Uint8Array";
  }
  return {
    headers: {
      [names.command]: name,
      // JSON.stringify escapes lone surrogates, so this cannot fail.
      [names.args]: encode(toJson(args)),
      [names.length]: lengthOf(raw),
      "Content-Type": "application/octet-stream",
    },
    body: raw,
  };
}
