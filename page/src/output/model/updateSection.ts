// The tail of an incremental update: the objects a save made or changed,
// then a cross-reference section of the kind the original's newest one is
// (a table, or a stream for a file whose readers may expect one) and a
// trailer continuing the original's (/Prev, /Root, /Info, /ID's first part).
// Appended to the original's bytes, unchanged, it gives the completed copy.
import { concatBytes } from "../../core/encoding";

/** What the host read of the original for an update (pdf_inspect's `update`). */
export interface UpdateBase {
  /** The original's length in bytes: the section starts at this offset. */
  length: number;
  /** The offset of the original's newest cross-reference section. */
  prev: number;
  /** That section is a cross-reference stream. */
  xrefStream: boolean;
  /** The first object number no revision and no object stream uses. */
  nextObject: number;
  /** The catalog, "n g R". */
  root: string;
  /** The trailer's /Info as written ("n g R"), or "". */
  info: string;
  /** The first part of the original's /ID in hexadecimal, or "". */
  id0: string;
  /** The SHA-256 of the original's bytes, taken when the host read them, or "". */
  sha256?: string;
}

/** One object of the update, serialised whole ("n g obj … endobj"). */
export interface UpdateObject {
  number: number;
  generation: number;
  bytes: Uint8Array;
}

/** The section's text is ASCII throughout. */
const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

/** Consecutive runs of object numbers, for the table's subsections and the stream's /Index. */
function runs(numbers: readonly number[]): [number, number][] {
  const out: [number, number][] = [];
  for (const n of numbers) {
    const last = out[out.length - 1];
    if (last && last[0] + last[1] === n) last[1] += 1;
    else out.push([n, 1]);
  }
  return out;
}

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** The trailer's entries shared by both kinds of section. */
function trailerEntries(base: UpdateBase, size: number, newId: Uint8Array): string {
  const second = hex(newId);
  const first = base.id0 || second;
  return [
    `/Size ${size}`,
    `/Root ${base.root}`,
    base.info ? `/Info ${base.info}` : "",
    `/ID [<${first}> <${second}>]`,
    `/Prev ${base.prev}`,
  ]
    .filter(Boolean)
    .join(" ");
}

/** A cross-reference table entry: exactly 20 bytes. */
function tableEntry(offset: number, generation: number): string {
  return `${String(offset).padStart(10, "0")} ${String(generation).padStart(5, "0")} n \n`;
}

function xrefTable(
  base: UpdateBase,
  entries: readonly { number: number; generation: number; offset: number }[],
  at: number,
  newId: Uint8Array,
): Uint8Array {
  const byNumber = new Map(entries.map((e) => [e.number, e]));
  let text = "xref\n";
  for (const [start, count] of runs(entries.map((e) => e.number))) {
    text += `${start} ${count}\n`;
    for (let n = start; n < start + count; n++) {
      const entry = byNumber.get(n)!;
      text += tableEntry(entry.offset, entry.generation);
    }
  }
  const maxNumber = entries.reduce((m, e) => Math.max(m, e.number), 0);
  const size = Math.max(base.nextObject, maxNumber + 1);
  text += `trailer\n<< ${trailerEntries(base, size, newId)} >>\nstartxref\n${at}\n%%EOF\n`;
  return ascii(text);
}

/** Field widths of the stream's rows: type, offset, generation. */
const W = [1, 4, 2] as const;

function xrefStream(
  base: UpdateBase,
  entries: readonly { number: number; generation: number; offset: number }[],
  at: number,
  newId: Uint8Array,
): Uint8Array {
  const maxNumber = entries.reduce((m, e) => Math.max(m, e.number), 0);
  const own = Math.max(base.nextObject, maxNumber + 1);
  const all = [...entries, { number: own, generation: 0, offset: at }];
  const rowSize = W[0] + W[1] + W[2];
  const data = new Uint8Array(all.length * rowSize);
  all.forEach((entry, i) => {
    const row = i * rowSize;
    data[row] = 1;
    for (let k = 0; k < W[1]; k++)
      data[row + 1 + k] = (entry.offset >>> (8 * (W[1] - 1 - k))) & 0xff;
    data[row + 5] = (entry.generation >> 8) & 0xff;
    data[row + 6] = entry.generation & 0xff;
  });
  const index = runs(all.map((e) => e.number))
    .map(([start, count]) => `${start} ${count}`)
    .join(" ");
  const dict =
    `<< /Type /XRef ${trailerEntries(base, own + 1, newId)} ` +
    `/Index [${index}] /W [${W.join(" ")}] /Length ${data.length} >>`;
  return concatBytes([
    ascii(`${own} 0 obj\n${dict}\nstream\n`),
    data,
    ascii(`\nendstream\nendobj\nstartxref\n${at}\n%%EOF\n`),
  ]);
}

/** The section to append to the original: `objects` (each number once),
 * then the cross-reference section and trailer. `newId` is the second part
 * of the copy's /ID (16 fresh bytes). */
export function updateSection(
  base: UpdateBase,
  objects: readonly UpdateObject[],
  newId: Uint8Array,
): Uint8Array {
  if (base.length >= 2 ** 32) throw new Error("The document is too large for an update.");
  const sorted = [...objects].sort((a, b) => a.number - b.number);
  // The original may end without an end of line after its %%EOF.
  const parts: Uint8Array[] = [ascii("\n")];
  let offset = base.length + 1;
  const entries = sorted.map((object) => {
    const entry = { number: object.number, generation: object.generation, offset };
    parts.push(object.bytes);
    offset += object.bytes.length;
    return entry;
  });
  const xref = base.xrefStream ? xrefStream : xrefTable;
  parts.push(xref(base, entries, offset, newId));
  return concatBytes(parts);
}
