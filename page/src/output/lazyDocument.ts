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
  PDFCatalog,
  PDFContext,
  PDFDocument,
  PDFHeader,
  PDFName,
  PDFNumber,
  PDFObjectParser,
  PDFRawStream,
  PDFRef,
  type PDFObject,
} from "pdf-lib";
import {
  CrossReference,
  ascii,
  objectHeader,
  readCrossReference,
  streamData,
  unreadable,
} from "./crossReference";
import { untracked } from "./incremental";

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

/** Reads the objects of `bytes` where `table` places them. */
function objectLoader(
  bytes: Uint8Array,
  table: CrossReference,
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
    const entry = table.entry(number);
    if (entry?.kind !== "file") throw unreadable(`object stream ${number} is not in the file`);
    const header = objectHeader(bytes, entry.offset);
    const stream = PDFObjectParser.forBytes(bytes.subarray(header.body), context).parseObject();
    if (!(stream instanceof PDFRawStream)) throw unreadable(`object stream ${number}`);
    const first = stream.dict.lookup(PDFName.of("First"), PDFNumber).asNumber();
    const count = stream.dict.lookup(PDFName.of("N"), PDFNumber).asNumber();
    const data = streamData(stream);
    // The pairs may be followed by a comment before the first object.
    const pairs = ascii(data, 0, first)
      .trim()
      .split(/\s+/)
      .slice(0, 2 * count)
      .map(Number);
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

  const load = (ref: PDFRef): PDFObject | undefined => {
    const entry = table.entry(ref.objectNumber);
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
  };

  return (ref) => untracked(context, () => load(ref));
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
  const table = readCrossReference(bytes, context);
  const counts: LazyStats = { parsed: 0, inflated: 0 };
  const objects = new LazyObjects(objectLoader(bytes, table, context, counts));
  (context as unknown as { indirectObjects: Map<PDFRef, PDFObject> }).indirectObjects = objects;
  context.header = headerOf(bytes);
  context.trailerInfo = table.trailer;
  context.largestObjectNumber = Math.max(0, table.size - 1);
  stats.set(context, counts);
  if (!(context.lookup(table.trailer.Root) instanceof PDFCatalog)) throw unreadable("no catalog");
  // pdf-lib's constructor is private, its load the whole parse this replaces.
  const Document = PDFDocument as unknown as DocumentConstructor;
  return new Document(context, false, false);
}
