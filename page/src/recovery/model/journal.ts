// The recovery journal: the open document's items as JSON, kept beside the
// user's work so that a crash loses nothing. Every item carries its place both
// in CSS px of its page's layer and as fractions of that layer, so a restore
// into a window of another size lands on the same spot of the page.
//
// Pictures are not inside the journal: each is written once, as its own file
// named by its SHA-256 (pictureFileName), and the journal lists the keys. A
// journal rewritten on every change thus stays small and quick to write.
import { utf8Encode } from "../../core/encoding";
import type { Box, ItemRecord, LayerSize } from "../../core/itemRecord";
import { isSha256Hex, sha256Hex } from "../../core/webCrypto";

export const JOURNAL_FORMAT = "velloria-journal";
export const JOURNAL_VERSION = 1;

/** Which file the items belong to, as it was when it was opened. */
export interface SourceIdentity {
  path: string;
  size: number;
  /** SHA-256 of the file's bytes, lower-case hex. */
  sha256: string;
}

interface JournalItemBase {
  pageIndex: number;
  /** The page's layer when the item was written, CSS px. */
  layer: LayerSize;
  /** CSS px of that layer. */
  box: Box;
  /** The same box as fractions: left and width of the layer's width, top and
   * height of its height. */
  relative: Box;
}

export interface JournalText extends JournalItemBase {
  type: "text";
  text: string;
  fontPx: number;
  color: string;
}

export interface JournalPicture extends JournalItemBase {
  type: "image";
  picture: string;
  isPng: boolean;
}

export type JournalItem = JournalText | JournalPicture;

export interface Journal {
  format: typeof JOURNAL_FORMAT;
  version: number;
  source: SourceIdentity;
  /** When it was written, ISO 8601 in UTC. */
  writtenAt: string;
  /** In creation order (the order they are drawn and saved in). */
  items: JournalItem[];
  /** Every picture key the items use, each once. */
  pictures: string[];
}

/** The journal of the items as they stand. `layerOf` gives the size of a
 * page's layer; a page that is not laid out (no positive size) is a caller's
 * fault and throws. */
export function buildJournal(
  source: SourceIdentity,
  items: readonly ItemRecord[],
  layerOf: (pageIndex: number) => LayerSize,
  writtenAt: Date,
): Journal {
  const pictures = new Set<string>();
  const out = items.map((item): JournalItem => {
    const layer = layerOf(item.pageIndex);
    if (!(layer.width > 0 && layer.height > 0))
      throw new Error(`Page ${item.pageIndex + 1} has no size to place its items against.`);
    const b = item.box;
    const base: JournalItemBase = {
      pageIndex: item.pageIndex,
      layer: { width: layer.width, height: layer.height },
      box: { left: b.left, top: b.top, width: b.width, height: b.height },
      relative: {
        left: b.left / layer.width,
        top: b.top / layer.height,
        width: b.width / layer.width,
        height: b.height / layer.height,
      },
    };
    if (item.type === "text")
      return { ...base, type: "text", text: item.text, fontPx: item.fontPx, color: item.color };
    pictures.add(item.pictureKey);
    return { ...base, type: "image", picture: item.pictureKey, isPng: item.isPng };
  });
  return {
    format: JOURNAL_FORMAT,
    version: JOURNAL_VERSION,
    source: { path: source.path, size: source.size, sha256: source.sha256 },
    writtenAt: writtenAt.toISOString(),
    items: out,
    pictures: [...pictures],
  };
}

export function serializeJournal(journal: Journal): string {
  return JSON.stringify(journal);
}

export type JournalParse = { ok: true; journal: Journal } | { ok: false; reason: string };

/** Reads a journal, refusing anything that is not exactly one this program
 * writes; the reason is plain words. Never throws. */
export function parseJournal(text: string): JournalParse {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return refuse("it is not readable (cut short or not a recovery file).");
  }
  try {
    return { ok: true, journal: readJournal(value) };
  } catch (e) {
    if (e instanceof Refusal) return refuse(e.message);
    return refuse("it could not be read.");
  }
}

function refuse(detail: string): JournalParse {
  return { ok: false, reason: `The recovery file is damaged: ${detail}` };
}

class Refusal extends Error {}

function fail(detail: string): never {
  throw new Refusal(detail);
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function finite(v: unknown, what: string): number {
  if (typeof v !== "number" || !Number.isFinite(v)) fail(`${what} is not a number.`);
  return v;
}

function positive(v: unknown, what: string): number {
  const n = finite(v, what);
  if (n <= 0) fail(`${what} is not above zero.`);
  return n;
}

function count(v: unknown, what: string): number {
  const n = finite(v, what);
  if (!Number.isSafeInteger(n) || n < 0) fail(`${what} is not a whole number.`);
  return n;
}

function string(v: unknown, what: string): string {
  if (typeof v !== "string") fail(`${what} is not text.`);
  return v;
}

function box(v: unknown, what: string): Box {
  if (!isObject(v)) fail(`${what} is missing.`);
  return {
    left: finite(v.left, what),
    top: finite(v.top, what),
    width: finite(v.width, what),
    height: finite(v.height, what),
  };
}

// How far the px box may stray from the fractions times the layer before the
// two are taken to disagree: far below a pixel, far above rounding noise.
const AGREEMENT_PX = 0.01;

function readItem(v: unknown, n: number, pictures: ReadonlySet<string>): JournalItem {
  const what = `item ${n}`;
  if (!isObject(v)) fail(`${what} is not an item.`);
  const layerValue = isObject(v.layer) ? v.layer : fail(`${what} has no page size.`);
  const layer = {
    width: positive(layerValue.width, `${what}'s page width`),
    height: positive(layerValue.height, `${what}'s page height`),
  };
  const base: JournalItemBase = {
    pageIndex: count(v.pageIndex, `${what}'s page`),
    layer,
    box: box(v.box, `${what}'s position`),
    relative: box(v.relative, `${what}'s relative position`),
  };
  const { box: px, relative: rel } = base;
  const agrees =
    Math.abs(rel.left * layer.width - px.left) <= AGREEMENT_PX &&
    Math.abs(rel.width * layer.width - px.width) <= AGREEMENT_PX &&
    Math.abs(rel.top * layer.height - px.top) <= AGREEMENT_PX &&
    Math.abs(rel.height * layer.height - px.height) <= AGREEMENT_PX;
  if (!agrees) fail(`${what}'s two positions disagree.`);
  if (v.type === "text") {
    const color = string(v.color, `${what}'s colour`);
    if (!/^#[0-9a-f]{6}$/.test(color)) fail(`${what}'s colour is not a colour.`);
    return {
      ...base,
      type: "text",
      text: string(v.text, `${what}'s text`),
      fontPx: positive(v.fontPx, `${what}'s font size`),
      color,
    };
  }
  if (v.type === "image") {
    const picture = v.picture;
    if (!isSha256Hex(picture) || !pictures.has(picture))
      fail(`${what}'s picture is not among the journal's pictures.`);
    if (typeof v.isPng !== "boolean") fail(`${what}'s picture kind is missing.`);
    return { ...base, type: "image", picture, isPng: v.isPng };
  }
  return fail(`${what} is of an unknown kind.`);
}

function readJournal(v: unknown): Journal {
  if (!isObject(v) || v.format !== JOURNAL_FORMAT) fail("it is not a recovery file.");
  const version = v.version;
  if (typeof version !== "number" || !Number.isSafeInteger(version) || version < 1)
    fail("its version is missing.");
  if (version > JOURNAL_VERSION) fail("it was written by a newer version of Velloria.");
  const s = isObject(v.source) ? v.source : fail("the document it belongs to is missing.");
  const path = string(s.path, "the document's path");
  if (path === "") fail("the document's path is empty.");
  const sha256 = s.sha256;
  if (!isSha256Hex(sha256)) fail("the document's fingerprint is missing.");
  const writtenAt = string(v.writtenAt, "the time it was written");
  if (!/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z$/.test(writtenAt) || isNaN(Date.parse(writtenAt)))
    fail("the time it was written is not a time.");
  if (!Array.isArray(v.pictures)) fail("its list of pictures is missing.");
  const pictures = new Set<string>();
  for (const key of v.pictures) {
    if (!isSha256Hex(key)) fail("a picture's key is not a fingerprint.");
    pictures.add(key);
  }
  if (!Array.isArray(v.items)) fail("its list of items is missing.");
  return {
    format: JOURNAL_FORMAT,
    version,
    source: { path, size: count(s.size, "the document's size"), sha256 },
    writtenAt,
    items: v.items.map((item, n) => readItem(item, n + 1, pictures)),
    pictures: [...pictures],
  };
}

export type BelongsTo = { ok: true } | { ok: false; reason: string };

/** Whether the journal's items may go onto the document now at `source`.
 * Anything but the same path, size and bytes is refused: items must never
 * land on a different document. */
export function journalBelongsTo(journal: Journal, source: SourceIdentity): BelongsTo {
  if (journal.source.path !== source.path)
    return { ok: false, reason: "These unsaved changes belong to another document." };
  if (journal.source.size !== source.size || journal.source.sha256 !== source.sha256)
    return {
      ok: false,
      reason:
        "The document has changed since these unsaved changes were made, so they were not put back. They are kept.",
    };
  return { ok: true };
}

/** Where a journal item goes on a layer of the given size: its own px when the
 * layer is the size it was written at (nothing lost to rounding), otherwise
 * its fractions of the new layer, with a text's font scaled by the same
 * factor as the page so it covers the same part of the page. */
export function placeOnLayer(
  item: JournalItem,
  layer: LayerSize,
): { box: Box; fontPx: number | null } {
  const same = item.layer.width === layer.width && item.layer.height === layer.height;
  const r = item.relative;
  const placed = same
    ? { ...item.box }
    : {
        left: r.left * layer.width,
        top: r.top * layer.height,
        width: r.width * layer.width,
        height: r.height * layer.height,
      };
  const fontPx =
    item.type !== "text"
      ? null
      : same
        ? item.fontPx
        : (item.fontPx * layer.width) / item.layer.width;
  return { box: placed, fontPx };
}

/** The item to put back, under the id the page gives it, on a layer of the given size. */
export function recordFromJournal(item: JournalItem, id: number, layer: LayerSize): ItemRecord {
  const { box: placed, fontPx } = placeOnLayer(item, layer);
  if (item.type === "text")
    return {
      id,
      pageIndex: item.pageIndex,
      box: placed,
      type: "text",
      text: item.text,
      fontPx: fontPx!,
      color: item.color,
    };
  return {
    id,
    pageIndex: item.pageIndex,
    box: placed,
    type: "image",
    pictureKey: item.picture,
    isPng: item.isPng,
  };
}

/** The journal's file name for a source document: one per path, and the path
 * itself does not show in the state folder. */
export async function journalFileName(sourcePath: string): Promise<string> {
  return `${await sha256Hex(utf8Encode(sourcePath))}.journal.json`;
}

/** The file a picture is written to, beside its journal, once. */
export function pictureFileName(key: string): string {
  if (!isSha256Hex(key)) throw new Error("A picture key is a SHA-256 in lower-case hex.");
  return `${key}.picture`;
}
