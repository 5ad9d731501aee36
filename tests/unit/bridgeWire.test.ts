// The bridge's request for a call: the JSON text on the wire must be exactly
// what JSON.stringify gives (a Uint8Array counting as the list of its bytes),
// whichever path wrote it.
import { describe, expect, it } from "vitest";
import {
  LARGE_LIST,
  buildRequest,
  encodeArgs,
  toJson,
  utf8Length,
  writeByteList,
} from "../../page/shell/wire";

const NAMES = { command: "Velloria-Command", args: "Velloria-Args", length: "Velloria-Length" };

/** The wire text of an encoding, whether it came out as a string or as bytes. */
const wireText = (encoded: string | Uint8Array) =>
  typeof encoded === "string" ? encoded : new TextDecoder("utf-8", { fatal: true }).decode(encoded);

/** Every byte value, then a long pseudo-random run. */
function bytesOf(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = i < 256 ? i : (i * 7919 + (i >> 8)) & 255;
  return bytes;
}

const long = LARGE_LIST + 3;
const withHole = Array.from(bytesOf(long));
delete withHole[70000];
const withToJson = Object.assign(Array.from(bytesOf(long)), { toJSON: () => "replaced" });

describe("argument text", () => {
  // [label, arguments, the JSON.stringify they must equal]
  it.each<[string, unknown, unknown]>([
    ["no arguments", {}, {}],
    ["a short number list", { contents: [0, 9, 10, 99, 100, 255] }, null],
    ["a long number list", { path: "/x.pdf", contents: Array.from(bytesOf(long)) }, null],
    ["an empty Uint8Array", { contents: new Uint8Array(0) }, { contents: [] }],
    ["a one-byte Uint8Array", { contents: new Uint8Array([7]) }, { contents: [7] }],
    [
      "a short Uint8Array between other values",
      { path: "/a b/ü.pdf", contents: bytesOf(300), overwrite: true },
      { path: "/a b/ü.pdf", contents: Array.from(bytesOf(300)), overwrite: true },
    ],
    [
      "a long Uint8Array",
      { path: "/x.pdf", contents: bytesOf(long) },
      { path: "/x.pdf", contents: Array.from(bytesOf(long)) },
    ],
    [
      "a view into a larger buffer",
      { contents: bytesOf(long).subarray(5, 70005) },
      { contents: Array.from(bytesOf(long).subarray(5, 70005)) },
    ],
    [
      "two lists, skipped values and text after them",
      {
        first: bytesOf(long),
        gone: undefined,
        fn: () => 1,
        second: Array.from(bytesOf(long)).reverse(),
        note: 'quote " and \u2028',
      },
      {
        first: Array.from(bytesOf(long)),
        second: Array.from(bytesOf(long)).reverse(),
        note: 'quote " and \u2028',
      },
    ],
    ["a long list with a hole", { contents: withHole }, null],
    ["a long list with 256", { contents: [...Array.from(bytesOf(long)), 256] }, null],
    ["a long list with 1.5", { contents: [1.5, ...Array.from(bytesOf(long))] }, null],
    ["a long list with -1", { contents: [...Array.from(bytesOf(long)), -1] }, null],
    ["a long list with NaN", { contents: [...Array.from(bytesOf(long)), NaN] }, null],
    ["a long list with -0", { contents: [-0, ...Array.from(bytesOf(long))] }, null],
    ["a long list with a text digit", { contents: ["7", ...Array.from(bytesOf(long))] }, null],
    ["a long list of its own toJSON", { contents: withToJson }, null],
    [
      "a Uint8Array nested in an object",
      { options: { data: new Uint8Array([1, 2]) }, more: [new Uint8Array([3])] },
      { options: { data: [1, 2] }, more: [[3]] },
    ],
    [
      "an object with its own toJSON",
      { toJSON: () => ({ contents: [1, 2, 3] }), contents: bytesOf(long) },
      { contents: [1, 2, 3] },
    ],
    [
      "a Node Buffer, which has its own toJSON",
      { contents: Buffer.from([1, 2, 3]) },
      { contents: { type: "Buffer", data: [1, 2, 3] } },
    ],
    [
      "a class instance",
      new (class Args {
        contents = bytesOf(3);
      })(),
      { contents: [0, 1, 2] },
    ],
    ["an array as the arguments", [1, 2], null],
  ])("for %s is JSON.stringify's", (_label, args, reference) => {
    const encoded = encodeArgs(args);
    expect(wireText(encoded)).toBe(JSON.stringify(reference ?? args));
  });

  it.each([
    ["a long Uint8Array", { contents: bytesOf(long) }],
    ["a long number list", { contents: Array.from(bytesOf(long)) }],
  ])("for %s is written as bytes, not built as one string", (_label, args) => {
    const encoded = encodeArgs(args);
    expect(encoded).toBeInstanceOf(Uint8Array);
  });
});

describe("the long-list writer", () => {
  it.each<[string, ArrayLike<unknown>, string | null]>([
    ["an empty list", [], "[]"],
    ["one byte", [0], "[0]"],
    ["every width of number", [255, 7, 42, 100, 9, 10], "[255,7,42,100,9,10]"],
    ["bytes", new Uint8Array([1, 200, 30]), "[1,200,30]"],
    ["256", [1, 256], null],
    ["a negative number", [-1], null],
    ["a fraction", [0.5], null],
    ["a hole", [1, , 2], null],
    ["a boxed number", [new Number(3)], null],
  ])("writes %s after what is already there", (_label, list, text) => {
    const out = new Uint8Array(3 + list.length * 4 + 2).fill(0x78);
    out.set([0x61, 0x3a], 0); // "a:"
    const end = writeByteList(list, out, new DataView(out.buffer), 2);
    if (text === null) {
      expect(end).toBe(-1);
    } else {
      expect(new TextDecoder().decode(out.subarray(0, end))).toBe("a:" + text);
    }
  });
});

describe("the request of a call", () => {
  it("sends JSON arguments with the command name percent-encoded", () => {
    const request = buildRequest("plugin:dialog|open ü", { path: "/x" }, undefined, NAMES);
    expect(request.headers).toEqual({
      "Velloria-Command": encodeURIComponent("plugin:dialog|open ü"),
      "Velloria-Length": "13",
      "Content-Type": "application/json",
    });
    expect(request.body).toBe('{"path":"/x"}');
  });

  it.each([
    ["no arguments", {}],
    ["text that needs escaping", { name: "a b%c/ü\u2028\"'", n: 1.5, list: [true, null] }],
    ["bytes among the arguments", { tag: new Uint8Array([1, 2]) }],
    ["a lone surrogate", { name: "\udc00" }],
  ])("sends a raw body as it is with %s in the arguments header", (_label, args) => {
    const bytes = bytesOf(1000).subarray(10, 500);
    const request = buildRequest("repair_document", args, { body: bytes }, NAMES);
    expect(request.body).toBe(bytes);
    expect(request.headers["Content-Type"]).toBe("application/octet-stream");
    expect(request.headers["Velloria-Command"]).toBe("repair_document");
    // A header value is visible ASCII: the host decodes it back to the JSON text.
    const header = request.headers["Velloria-Args"]!;
    expect(header).toMatch(/^[\x21-\x7e]*$/);
    expect(decodeURIComponent(header)).toBe(toJson(args));
  });

  // The host reserves what the length header tells: it must be the bytes fetch
  // sends, whichever form the body took.
  it.each<[string, unknown, { body: Uint8Array } | undefined]>([
    ["no arguments", {}, undefined],
    ["two-byte letters", { path: "/ü/é.pdf" }, undefined],
    ["three-byte letters", { name: "\u2028 \u20ac 書" }, undefined],
    ["letters outside the basic plane", { name: "\u{1f600}\u{10ffff}" }, undefined],
    ["a lone surrogate, escaped", { name: "a\ud800b\udc00" }, undefined],
    ["a long list written as bytes", { path: "/ü.pdf", contents: bytesOf(long) }, undefined],
    ["a raw body", { name: "ü" }, { body: bytesOf(1000).subarray(10, 500) }],
    ["an empty raw body", {}, { body: new Uint8Array(0) }],
  ])("tells the body's length in bytes for %s", (_label, args, options) => {
    const request = buildRequest("write_file", args, options, NAMES);
    const sent =
      typeof request.body === "string" ? new TextEncoder().encode(request.body) : request.body;
    expect(request.headers["Velloria-Length"]).toBe(String(sent.byteLength));
  });

  it.each([
    ["", 0],
    ["ascii", 5],
    ["ü", 2],
    ["€", 3],
    ["\u{1f600}", 4],
    ["a\ud800", 4],
    ["\udc00\ud800", 6],
    ["\ud800\ud800\udc00", 7],
  ])("counts %j as %i bytes of UTF-8, as fetch sends it", (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    expect(new TextEncoder().encode(text).length).toBe(bytes);
  });

  it.each<[string, string, unknown, unknown, string]>([
    [
      "a command name that is not text",
      "read_file\ud800",
      {},
      undefined,
      "The command name is not valid text: URI malformed",
    ],
    [
      "a body that is not bytes",
      "repair_document",
      {},
      { body: [1, 2, 3] },
      "The body of a call to repair_document must be a Uint8Array",
    ],
  ])("refuses %s in plain words", (_label, command, args, options, text) => {
    let thrown: unknown;
    try {
      buildRequest(command, args, options as never, NAMES);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBe(text);
  });
});
