// A document opened for an incremental update, read by its cross-reference
// sections: an object is parsed only when the save first looks it up (an
// object stream inflated only when one of its objects is). pdf-lib's own
// load parses every object of the file, inflates every object stream and
// copies every stream's bytes, which is most of a large document's save and a
// second copy of it; an update touches a handful of objects.
//
// Only for documents the host read cleanly (an update is offered for no
// other): the cross-reference sections are trusted as they are, and a file
// they do not describe is refused here, to be read whole by pdf-lib instead.
import {
  PDFArray,
  PDFCatalog,
  PDFContext,
  PDFDict,
  PDFDocument,
  PDFHeader,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFRawStream,
  PDFRef,
  decodePDFRawStream,
  type PDFObject,
} from "pdf-lib";
import { untracked } from "./incremental";
import { unpredict } from "./model/predictor";

/** Where the newest revision keeps an object. */
type Entry =
  | { kind: "file"; offset: number; generation: number }
  | { kind: "packed"; stream: number }
  | { kind: "free" };

/** The trailer's entries pdf-lib keeps, the newest revision's where it has them. */
type TrailerInfo = PDFContext["trailerInfo"];

/** What reading a document lazily has parsed so far, for the benchmarks and tests. */
export interface LazyStats {
  /** Objects parsed, each once. */
  parsed: number;
  /** Object streams inflated, each once. */
  inflated: number;
}

const stats = new WeakMap<PDFContext, LazyStats>();

/** How much of the document behind `context` was parsed; undefined for a
 * document pdf-lib read whole. */
export function lazyStats(context: PDFContext): LazyStats | undefined {
  return stats.get(context);
}

const ascii = (bytes: Uint8Array, from: number, length: number) =>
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

function unreadable(what: string): Error {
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
function objectHeader(
  bytes: Uint8Array,
  at: number,
): { number: number; generation: number; body: number } {
  const start = skipSpace(bytes, at);
  const m = /^(\d+)\s+(\d+)\s+obj/.exec(ascii(bytes, start, 40));
  if (!m) throw unreadable(`no object at offset ${at}`);
  return { number: Number(m[1]), generation: Number(m[2]), body: start + m[0].length };
}

/** One cross-reference section: its entries (those of a hybrid file's
 * stream included) and its trailer dictionary. */
interface Section {
  entries: Map<number, Entry>;
  trailer: PDFDict;
}

/** A cross-reference table from `at` ("xref") to its trailer dictionary. */
function readTable(bytes: Uint8Array, at: number, context: PDFContext): Section {
  const entries = new Map<number, Entry>();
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
      if (!entries.has(number)) {
        entries.set(
          number,
          kind === 0x6e && first > 0
            ? { kind: "file", offset: first, generation: second }
            : { kind: "free" },
        );
      }
      number++;
    } else {
      number = first; // a subsection: its first number and its count
    }
  }
  if (ascii(bytes, pos, 7) !== "trailer") throw unreadable(`no trailer at offset ${pos}`);
  const trailer = PDFObjectParser.forBytes(bytes.subarray(pos + 7), context).parseObject();
  if (!(trailer instanceof PDFDict)) throw unreadable("a trailer that is not a dictionary");
  return { entries, trailer };
}

/** A stream's data with its filters and predictor undone. */
function streamData(stream: PDFRawStream): Uint8Array {
  const data = decodePDFRawStream(stream).decode();
  let parms = stream.dict.lookup(PDFName.of("DecodeParms"));
  if (parms instanceof PDFArray) parms = parms.lookup(parms.size() - 1);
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

function numbersOf(value: PDFObject | undefined): number[] | undefined {
  if (!(value instanceof PDFArray)) return undefined;
  return value.asArray().map((n) => (n instanceof PDFNumber ? n.asNumber() : NaN));
}

/** A cross-reference stream at `at`. */
function readStream(bytes: Uint8Array, at: number, context: PDFContext): Section {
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
  if (!widths || widths.length !== 3 || [...widths, ...index].some((n) => !(n >= 0)))
    throw unreadable(`the layout of the stream at offset ${at}`);
  const data = streamData(stream);
  const rowSize = widths[0]! + widths[1]! + widths[2]!;
  const entries = new Map<number, Entry>();
  let row = 0;
  const field = (from: number, width: number) => {
    let value = 0;
    for (let k = 0; k < width; k++) value = value * 256 + data[from + k]!;
    return value;
  };
  for (let i = 0; i + 1 < index.length; i += 2) {
    for (let k = 0; k < index[i + 1]!; k++, row += rowSize) {
      if (row + rowSize > data.length) throw unreadable(`the stream at offset ${at} ends early`);
      const number = index[i]! + k;
      // A missing type field means type 1.
      const type = widths[0] === 0 ? 1 : field(row, widths[0]!);
      const second = field(row + widths[0]!, widths[1]!);
      const third = field(row + widths[0]! + widths[1]!, widths[2]!);
      if (entries.has(number)) continue;
      if (type === 1 && second > 0)
        entries.set(number, { kind: "file", offset: second, generation: third });
      else if (type === 2) entries.set(number, { kind: "packed", stream: second });
      else entries.set(number, { kind: "free" }); // free, or a type a reader ignores
    }
  }
  return { entries, trailer: dict };
}

function readSection(bytes: Uint8Array, at: number, context: PDFContext): Section {
  if (at < 0 || at >= bytes.length) throw unreadable(`a section outside the file (${at})`);
  const start = skipSpace(bytes, at);
  if (ascii(bytes, start, 4) === "xref") return readTable(bytes, start, context);
  return readStream(bytes, start, context);
}

const offsetIn = (dict: PDFDict, key: string): number | undefined => {
  const value = dict.get(PDFName.of(key));
  return value instanceof PDFNumber ? value.asNumber() : undefined;
};

/** Every revision's sections, newest first, folded into one table: a newer
 * revision's entry (in use or freed) hides an older one's. */
function readCrossReference(
  bytes: Uint8Array,
  context: PDFContext,
): { entries: Map<number, Entry>; trailer: TrailerInfo } {
  const entries = new Map<number, Entry>();
  const trailer: TrailerInfo = {};
  const seen = new Set<number>();
  let next: number | undefined = lastStartxref(bytes);
  while (next !== undefined) {
    if (seen.has(next)) throw unreadable("sections that refer to each other");
    seen.add(next);
    const section = readSection(bytes, next, context);
    // A hybrid file's table leaves its compressed objects to a stream of the
    // same revision: the table's objects in use first, then the stream's.
    const hidden = offsetIn(section.trailer, "XRefStm");
    const revision = new Map([...section.entries].filter(([, e]) => e.kind !== "free"));
    if (hidden !== undefined && !seen.has(hidden)) {
      seen.add(hidden);
      for (const [n, e] of readSection(bytes, hidden, context).entries) {
        if (!revision.has(n)) revision.set(n, e);
      }
    }
    for (const [n, e] of section.entries) if (!revision.has(n)) revision.set(n, e);
    for (const [n, e] of revision) if (!entries.has(n)) entries.set(n, e);
    for (const key of ["Root", "Encrypt", "Info", "ID"] as const) {
      trailer[key] ??= section.trailer.get(PDFName.of(key));
    }
    next = offsetIn(section.trailer, "Prev");
  }
  return { entries, trailer };
}

/** An object stream, inflated: where each of its objects starts. */
interface Packed {
  bytes: Uint8Array;
  offsets: Map<number, number>;
}

/** The document's indirect objects, each parsed when first looked up. Those
 * assigned or deleted by the save are the save's; the rest come from the file. */
class LazyObjects extends Map<PDFRef, PDFObject> {
  private readonly settled = new Set<PDFRef>();

  constructor(private readonly load: (ref: PDFRef) => PDFObject | undefined) {
    super();
  }

  override get(ref: PDFRef): PDFObject | undefined {
    if (!this.settled.has(ref)) {
      this.settled.add(ref);
      const object = this.load(ref);
      if (object !== undefined) super.set(ref, object);
    }
    return super.get(ref);
  }

  override has(ref: PDFRef): boolean {
    return this.get(ref) !== undefined;
  }

  override set(ref: PDFRef, object: PDFObject): this {
    this.settled.add(ref);
    return super.set(ref, object);
  }

  override delete(ref: PDFRef): boolean {
    this.settled.add(ref);
    return super.delete(ref);
  }
}

/** Reads the objects of `bytes` as `entries` place them. */
function objectLoader(
  bytes: Uint8Array,
  entries: Map<number, Entry>,
  context: PDFContext,
  counts: LazyStats,
): (ref: PDFRef) => PDFObject | undefined {
  const packed = new Map<number, Packed>();

  const parseAt = (data: Uint8Array, at: number): PDFObject => {
    counts.parsed++;
    return PDFObjectParser.forBytes(data.subarray(at), context).parseObject();
  };

  const inflate = (number: number): Packed => {
    let found = packed.get(number);
    if (found) return found;
    const entry = entries.get(number);
    if (entry?.kind !== "file") throw unreadable(`object stream ${number} is not in the file`);
    const header = objectHeader(bytes, entry.offset);
    const stream = PDFObjectParser.forBytes(bytes.subarray(header.body), context).parseObject();
    if (!(stream instanceof PDFRawStream)) throw unreadable(`object stream ${number}`);
    const first = stream.dict.lookup(PDFName.of("First"), PDFNumber).asNumber();
    const count = stream.dict.lookup(PDFName.of("N"), PDFNumber).asNumber();
    const data = streamData(stream);
    // The pairs may be followed by a comment before the first object.
    const pairs = ascii(data, 0, first).trim().split(/\s+/).slice(0, 2 * count).map(Number);
    if (pairs.length < 2 * count || pairs.some((n) => !Number.isInteger(n)))
      throw unreadable(`the index of object stream ${number}`);
    const offsets = new Map<number, number>();
    for (let i = 0; i < count; i++) {
      if (!offsets.has(pairs[2 * i]!)) offsets.set(pairs[2 * i]!, first + pairs[2 * i + 1]!);
    }
    counts.inflated++;
    found = { bytes: data, offsets };
    packed.set(number, found);
    return found;
  };

  return (ref) => untracked(context, () => load(ref));

  function load(ref: PDFRef): PDFObject | undefined {
    const entry = entries.get(ref.objectNumber);
    if (!entry || entry.kind === "free") return undefined;
    if (entry.kind === "packed") {
      if (ref.generationNumber !== 0) return undefined;
      const stream = inflate(entry.stream);
      const at = stream.offsets.get(ref.objectNumber);
      if (at === undefined) throw unreadable(`object ${ref.objectNumber} in its object stream`);
      return parseAt(stream.bytes, at);
    }
    if (entry.generation !== ref.generationNumber) return undefined;
    const header = objectHeader(bytes, entry.offset);
    if (header.number !== ref.objectNumber || header.generation !== ref.generationNumber)
      throw unreadable(`object ${ref.objectNumber} is not where the table says`);
    return parseAt(bytes, header.body);
  }
}

function headerOf(bytes: Uint8Array): PDFHeader {
  const m = /%PDF-(\d+)\.(\d+)/.exec(ascii(bytes, 0, 1024));
  return m ? PDFHeader.forVersion(Number(m[1]), Number(m[2])) : PDFHeader.forVersion(1, 7);
}

type DocumentConstructor = new (
  context: PDFContext,
  ignoreEncryption: boolean,
  updateMetadata: boolean,
) => PDFDocument;

/** `bytes` as a pdf-lib document whose objects are parsed when looked up;
 * its /Info is left as it is. Throws, before anything is looked up, when the
 * file's cross-reference sections cannot be read or name no catalog. */
export function loadLazily(bytes: Uint8Array): PDFDocument {
  const context = PDFContext.create();
  const { entries, trailer } = readCrossReference(bytes, context);
  const counts: LazyStats = { parsed: 0, inflated: 0 };
  const objects = new LazyObjects(objectLoader(bytes, entries, context, counts));
  (context as unknown as { indirectObjects: Map<PDFRef, PDFObject> }).indirectObjects = objects;
  context.header = headerOf(bytes);
  context.trailerInfo = trailer;
  for (const n of entries.keys()) context.largestObjectNumber = Math.max(context.largestObjectNumber, n);
  stats.set(context, counts);
  if (!(context.lookup(trailer.Root) instanceof PDFCatalog)) throw unreadable("no catalog");
  // pdf-lib's constructor is private, its load the whole parse this replaces.
  const Document = PDFDocument as unknown as DocumentConstructor;
  return new Document(context, false, false);
}
