// A PDF's cross-reference sections, every revision's, read as one table of
// where each object's newest version is: in the file at an offset, or inside
// an object stream. A large document lists tens of thousands of objects and a
// save looks up a few hundred, so a stream section's rows are read only when
// an object is looked up.
import {
  PDFArray,
  PDFContext,
  PDFDict,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFRawStream,
  decodePDFRawStream,
  type PDFObject,
} from "pdf-lib";
import { unpredict } from "./model/predictor";

/** Where the newest revision keeps an object. */
export type Entry =
  | { kind: "file"; offset: number; generation: number }
  | { kind: "packed"; stream: number }
  | { kind: "free" };

/** The trailer's entries pdf-lib keeps, the newest revision's where it has them. */
export type TrailerInfo = PDFContext["trailerInfo"];

/** The largest object number a reader must take (ISO 32000-1, Annex C). */
const MAX_OBJECT = 8_388_607;

const FREE: Entry = { kind: "free" };

/** The entries one part of a section gives; undefined for a number it does not list. */
type Layer = (number: number) => Entry | undefined;

/** Every section's entries, newest first: the first layer that lists a
 * number (in use or freed) gives its entry. */
export class CrossReference {
  private readonly layers: Layer[] = [];
  private readonly found = new Map<number, Entry | undefined>();
  /** The newest trailer's /Size: one more than the largest object number. */
  size = 0;
  readonly trailer: TrailerInfo = {};

  add(layer: Layer): void {
    this.layers.push(layer);
  }

  entry(number: number): Entry | undefined {
    if (!(number >= 0 && number <= MAX_OBJECT)) return undefined;
    if (this.found.has(number)) return this.found.get(number);
    let entry: Entry | undefined;
    for (const layer of this.layers) {
      entry = layer(number);
      if (entry) break;
    }
    this.found.set(number, entry);
    return entry;
  }
}

export const ascii = (bytes: Uint8Array, from: number, length: number): string =>
  String.fromCharCode(...bytes.subarray(from, Math.min(bytes.length, from + length)));

const isSpace = (b: number | undefined) =>
  b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09 || b === 0x0c || b === 0x00;

function skipSpace(bytes: Uint8Array, at: number): number {
  while (at < bytes.length) {
    if (isSpace(bytes[at])) at++;
    else if (bytes[at] === 0x25) {
      while (at < bytes.length && bytes[at] !== 0x0a && bytes[at] !== 0x0d) at++;
    } else break;
  }
  return at;
}

export function unreadable(what: string): Error {
  return new Error(`The document's cross-reference data could not be read (${what}).`);
}

/** The offset the last `startxref` names. */
function lastStartxref(bytes: Uint8Array): number {
  const tailStart = Math.max(0, bytes.length - 4096);
  const tail = ascii(bytes, tailStart, bytes.length - tailStart);
  const at = tail.lastIndexOf("startxref");
  const m = at < 0 ? null : /^startxref\s+(\d+)/.exec(tail.slice(at));
  if (!m) throw unreadable("no startxref");
  return Number(m[1]);
}

/** "n g obj" at `at`: the object's number, generation and where its body starts. */
export function objectHeader(
  bytes: Uint8Array,
  at: number,
): { number: number; generation: number; body: number } {
  const start = skipSpace(bytes, at);
  const m = /^(\d+)\s+(\d+)\s+obj/.exec(ascii(bytes, start, 40));
  if (!m) throw unreadable(`no object at offset ${at}`);
  return { number: Number(m[1]), generation: Number(m[2]), body: start + m[0].length };
}

/** A stream's data with its filters and predictor undone. */
export function streamData(stream: PDFRawStream): Uint8Array {
  const data = decodePDFRawStream(stream).decode();
  const found = stream.dict.lookup(PDFName.of("DecodeParms"));
  const parms = found instanceof PDFArray ? found.lookup(found.size() - 1) : found;
  if (!(parms instanceof PDFDict)) return data;
  const read = (key: string, fallback: number) => {
    const value = parms.lookup(PDFName.of(key));
    return value instanceof PDFNumber ? value.asNumber() : fallback;
  };
  return unpredict(data, {
    predictor: read("Predictor", 1),
    colors: read("Colors", 1),
    bitsPerComponent: read("BitsPerComponent", 8),
    columns: read("Columns", 1),
  });
}

/** A cross-reference table from `at` ("xref"): its entries in use, its
 * free ones, and its trailer dictionary. */
function readTable(
  bytes: Uint8Array,
  at: number,
  context: PDFContext,
): { inUse: Map<number, Entry>; free: Set<number>; trailer: PDFDict } {
  const inUse = new Map<number, Entry>();
  const free = new Set<number>();
  let pos = skipSpace(bytes, at) + 4;
  const readInt = (): number => {
    const start = pos;
    let value = 0;
    while (pos < bytes.length && bytes[pos]! >= 0x30 && bytes[pos]! <= 0x39) {
      value = value * 10 + bytes[pos]! - 0x30;
      pos++;
    }
    if (pos === start) throw unreadable(`a table entry at offset ${start}`);
    return value;
  };
  let number = 0;
  for (;;) {
    pos = skipSpace(bytes, pos);
    const b = bytes[pos];
    if (b === undefined || b < 0x30 || b > 0x39) break;
    const first = readInt();
    pos = skipSpace(bytes, pos);
    const second = readInt();
    pos = skipSpace(bytes, pos);
    const kind = bytes[pos];
    if (kind === 0x6e /* n */ || kind === 0x66 /* f */) {
      pos++;
      if (!inUse.has(number) && !free.has(number)) {
        if (kind === 0x6e && first > 0)
          inUse.set(number, { kind: "file", offset: first, generation: second });
        else free.add(number);
      }
      number++;
    } else {
      number = first; // a subsection: its first number and its count
    }
  }
  if (ascii(bytes, pos, 7) !== "trailer") throw unreadable(`no trailer at offset ${pos}`);
  const trailer = PDFObjectParser.forBytes(bytes.subarray(pos + 7), context).parseObject();
  if (!(trailer instanceof PDFDict)) throw unreadable("a trailer that is not a dictionary");
  return { inUse, free, trailer };
}

function numbersOf(value: PDFObject | undefined): number[] | undefined {
  if (!(value instanceof PDFArray)) return undefined;
  return value.asArray().map((n) => (n instanceof PDFNumber ? n.asNumber() : NaN));
}

/** A cross-reference stream at `at`: its rows, read when looked up, and its dictionary. */
function readStream(
  bytes: Uint8Array,
  at: number,
  context: PDFContext,
): { layer: Layer; trailer: PDFDict } {
  const { body } = objectHeader(bytes, at);
  const stream = PDFObjectParser.forBytes(bytes.subarray(body), context).parseObject();
  if (!(stream instanceof PDFRawStream)) throw unreadable(`no stream at offset ${at}`);
  const dict = stream.dict;
  const widths = numbersOf(dict.get(PDFName.of("W")));
  const size = dict.get(PDFName.of("Size"));
  const index = numbersOf(dict.get(PDFName.of("Index"))) ?? [
    0,
    size instanceof PDFNumber ? size.asNumber() : NaN,
  ];
  if (
    !widths ||
    widths.length !== 3 ||
    widths.some((w) => !(w >= 0 && w <= 8)) ||
    index.some((n) => !(n >= 0))
  )
    throw unreadable(`the layout of the stream at offset ${at}`);
  const data = streamData(stream);
  const [w0, w1, w2] = widths as [number, number, number];
  const rowSize = w0 + w1 + w2;
  const subsections: { start: number; count: number; row: number }[] = [];
  let row = 0;
  for (let i = 0; i + 1 < index.length; i += 2) {
    const count = index[i + 1]!;
    subsections.push({ start: index[i]!, count, row });
    row += count * rowSize;
  }
  if (row > data.length) throw unreadable(`the stream at offset ${at} ends early`);
  const field = (from: number, width: number) => {
    let value = 0;
    for (let k = 0; k < width; k++) value = value * 256 + data[from + k]!;
    return value;
  };
  const layer: Layer = (number) => {
    const sub = subsections.find((s) => number >= s.start && number < s.start + s.count);
    if (!sub) return undefined;
    const at = sub.row + (number - sub.start) * rowSize;
    // A missing type field means type 1.
    const type = w0 === 0 ? 1 : field(at, w0);
    const second = field(at + w0, w1);
    if (type === 1 && second > 0)
      return { kind: "file", offset: second, generation: field(at + w0 + w1, w2) };
    if (type === 2) return { kind: "packed", stream: second };
    return FREE; // free, or a type a reader ignores
  };
  return { layer, trailer: dict };
}

const offsetIn = (dict: PDFDict, key: string): number | undefined => {
  const value = dict.get(PDFName.of(key));
  return value instanceof PDFNumber ? value.asNumber() : undefined;
};

/** Every revision's sections of `bytes`, newest first: a newer revision's
 * entry (in use or freed) hides an older one's. */
export function readCrossReference(bytes: Uint8Array, context: PDFContext): CrossReference {
  const table = new CrossReference();
  const seen = new Set<number>();
  const section = (at: number) => {
    if (seen.has(at)) throw unreadable("sections that refer to each other");
    seen.add(at);
    if (!(at >= 0 && at < bytes.length)) throw unreadable(`a section outside the file (${at})`);
    return skipSpace(bytes, at);
  };
  let next: number | undefined = lastStartxref(bytes);
  while (next !== undefined) {
    const start = section(next);
    let trailer: PDFDict;
    if (ascii(bytes, start, 4) === "xref") {
      // A hybrid file's table leaves its compressed objects to a stream of
      // the same revision: the table's objects in use first, then the
      // stream's, then the table's free entries.
      const read = readTable(bytes, start, context);
      trailer = read.trailer;
      table.add((n) => read.inUse.get(n));
      const hidden = offsetIn(trailer, "XRefStm");
      if (hidden !== undefined) table.add(readStream(bytes, section(hidden), context).layer);
      table.add((n) => (read.free.has(n) ? FREE : undefined));
    } else {
      const read = readStream(bytes, start, context);
      trailer = read.trailer;
      table.add(read.layer);
    }
    if (table.size === 0) table.size = offsetIn(trailer, "Size") ?? 0;
    for (const key of ["Root", "Encrypt", "Info", "ID"] as const) {
      table.trailer[key] ??= trailer.get(PDFName.of(key));
    }
    next = offsetIn(trailer, "Prev");
  }
  return table;
}
