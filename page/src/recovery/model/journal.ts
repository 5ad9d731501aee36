// The recovery journal: the open document's items as JSON, kept beside the
// user's work so that a crash loses nothing. Every item carries its place in
// page units (points of the page as shown), which no window size or zoom
// changes. Journals of the first version, in CSS px of the layers they were
// shown on, are still put back.
//
// Pictures are not inside the journal: each is written once, as its own file
// named by its SHA-256 (pictureFileName), and the journal lists the keys. A
// journal rewritten on every change thus stays small and quick to write.
import { utf8Encode } from "../../core/encoding";
import type { Box, ItemRecord, PageSize } from "../../core/itemRecord";
import { isSha256Hex, sha256Hex } from "../../core/webCrypto";
import type { FieldEntry } from "../../core/formField";

export const JOURNAL_FORMAT = "velloria-journal";
/** 3: the form's field values beside the items. 2 (still read): places and
 * sizes in page units, no fields. 1 (still read): CSS px of each page's
 * layer as shown then, with the layer's size and the box as fractions of it. */
export const JOURNAL_VERSION = 3;

/** A field's value as the user left it, found again by the field's full name
 * (never by object number); `widget`: the radio chosen, where it matters. */
export interface JournalField {
  name: string;
  value: string | string[];
  widget?: { pageIndex: number; ordinal: number; rect: [number, number, number, number] };
}

/** Which file the items belong to, as it was when it was opened. */
export interface SourceIdentity {
  path: string;
  size: number;
  /** SHA-256 of the file's bytes, lower-case hex. */
  sha256: string;
}

interface JournalItemBase {
  pageIndex: number;
  /** Page units. */
  box: Box;
}

export interface JournalText extends JournalItemBase {
  type: "text";
  text: string;
  /** Page units (points). */
  fontPt: number;
  color: string;
  /** A typed signature's handwriting family. */
  family?: string;
}

export interface JournalPicture extends JournalItemBase {
  type: "image";
  picture: string;
  isPng: boolean;
}

export type JournalItem = JournalText | JournalPicture;

/** An item of a version 1 journal: its place in CSS px of its page's layer,
 * which only the page's size in page units turns into page units. */
export type LegacyJournalItem = (
  (Omit<JournalText, "fontPt"> & { fontPx: number }) | JournalPicture
) & {
  /** The page's layer when the item was written, CSS px. */
  layer: PageSize;
  /** The box as fractions: left and width of the layer's width, top and
   * height of its height. */
  relative: Box;
  legacy: true;
};

export interface Journal {
  format: typeof JOURNAL_FORMAT;
  version: number;
  source: SourceIdentity;
  /** When it was written, ISO 8601 in UTC. */
  writtenAt: string;
  /** In creation order (the order they are drawn and saved in). */
  items: (JournalItem | LegacyJournalItem)[];
  /** Every picture key the items use, each once. */
  pictures: string[];
  /** Values given to the form's fields (none before version 3). */
  fields: JournalField[];
}

/** The journal of the items as they stand. */
export function buildJournal(
  source: SourceIdentity,
  items: readonly ItemRecord[],
  writtenAt: Date,
  fields: readonly FieldEntry[] = [],
): Journal {
  const pictures = new Set<string>();
  const out = items.map((item): JournalItem => {
    const b = item.box;
    const base: JournalItemBase = {
      pageIndex: item.pageIndex,
      box: { left: b.left, top: b.top, width: b.width, height: b.height },
    };
    if (item.type === "text")
      return {
        ...base,
        type: "text",
        text: item.text,
        fontPt: item.fontPt,
        color: item.color,
        ...(item.family !== undefined && { family: item.family }),
      };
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
    fields: fields.map((f) => ({
      name: f.name,
      value: typeof f.value === "string" ? f.value : [...f.value],
      ...(f.widget
        ? {
            widget: {
              pageIndex: f.widget.pageIndex,
              ordinal: f.widget.ordinal,
              rect: [...f.widget.rect] as [number, number, number, number],
            },
          }
        : {}),
    })),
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

/** A font family as fontconfig names one: a short run of letters, digits,
 * spaces and the few marks family names use. */
function familyName(v: unknown, what: string): string {
  const name = string(v, what);
  if (!/^[\p{L}\p{N} ._-]{1,64}$/u.test(name)) fail(`${what} is not a font family.`);
  return name;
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

// How far the px box of a version 1 item may stray from the fractions times
// the layer before the two are taken to disagree: far below a pixel, far
// above rounding noise.
const AGREEMENT_PX = 0.01;

/** What a version 1 item adds to the common fields: its layer and fractions,
 * checked against its px box. */
function readLegacyPlace(v: Record<string, unknown>, what: string, px: Box) {
  const layerValue = isObject(v.layer) ? v.layer : fail(`${what} has no page size.`);
  const layer = {
    width: positive(layerValue.width, `${what}'s page width`),
    height: positive(layerValue.height, `${what}'s page height`),
  };
  const rel = box(v.relative, `${what}'s relative position`);
  const agrees =
    Math.abs(rel.left * layer.width - px.left) <= AGREEMENT_PX &&
    Math.abs(rel.width * layer.width - px.width) <= AGREEMENT_PX &&
    Math.abs(rel.top * layer.height - px.top) <= AGREEMENT_PX &&
    Math.abs(rel.height * layer.height - px.height) <= AGREEMENT_PX;
  if (!agrees) fail(`${what}'s two positions disagree.`);
  return { layer, relative: rel, legacy: true as const };
}

function readItem(
  v: unknown,
  n: number,
  pictures: ReadonlySet<string>,
  version: number,
): JournalItem | LegacyJournalItem {
  const what = `item ${n}`;
  if (!isObject(v)) fail(`${what} is not an item.`);
  const base: JournalItemBase = {
    pageIndex: count(v.pageIndex, `${what}'s page`),
    box: box(v.box, `${what}'s position`),
  };
  const legacy = version === 1 ? readLegacyPlace(v, what, base.box) : null;
  if (v.type === "text") {
    const color = string(v.color, `${what}'s colour`);
    if (!/^#[0-9a-f]{6}$/.test(color)) fail(`${what}'s colour is not a colour.`);
    const text = string(v.text, `${what}'s text`);
    if (legacy) {
      const fontPx = positive(v.fontPx, `${what}'s font size`);
      return { ...base, ...legacy, type: "text", text, fontPx, color };
    }
    return {
      ...base,
      type: "text",
      text,
      fontPt: positive(v.fontPt, `${what}'s font size`),
      color,
      ...(v.family !== undefined && { family: familyName(v.family, `${what}'s handwriting`) }),
    };
  }
  if (v.type === "image") {
    const picture = v.picture;
    if (!isSha256Hex(picture) || !pictures.has(picture))
      fail(`${what}'s picture is not among the journal's pictures.`);
    if (typeof v.isPng !== "boolean") fail(`${what}'s picture kind is missing.`);
    const item: JournalPicture = { ...base, type: "image", picture, isPng: v.isPng };
    return legacy ? { ...item, ...legacy } : item;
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
  let fields: JournalField[] = [];
  if (version >= 3) {
    if (!Array.isArray(v.fields)) fail("its list of form fields is missing.");
    fields = v.fields.map((f, n) => readField(f, n + 1));
  }
  return {
    format: JOURNAL_FORMAT,
    version,
    source: { path, size: count(s.size, "the document's size"), sha256 },
    writtenAt,
    items: v.items.map((item, n) => readItem(item, n + 1, pictures, version)),
    pictures: [...pictures],
    fields,
  };
}

function readField(v: unknown, n: number): JournalField {
  const what = `form field ${n}`;
  if (!isObject(v)) fail(`${what} is not a field.`);
  const name = string(v.name, `${what}'s name`);
  const value = Array.isArray(v.value)
    ? v.value.map((x) => string(x, `${what}'s value`))
    : string(v.value, `${what}'s value`);
  if (v.widget === undefined) return { name, value };
  const w = isObject(v.widget) ? v.widget : fail(`${what}'s widget is not a widget.`);
  const rect =
    Array.isArray(w.rect) && w.rect.length === 4 ? w.rect : fail(`${what}'s widget has no place.`);
  return {
    name,
    value,
    widget: {
      pageIndex: count(w.pageIndex, `${what}'s page`),
      ordinal: count(w.ordinal, `${what}'s widget`),
      rect: rect.map((x) => finite(x, `${what}'s widget place`)) as [
        number,
        number,
        number,
        number,
      ],
    },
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

/** A version 1 item's place in page units on a page of `page` (its size as
 * shown, page units): its px taken along each axis as the save of that
 * version mapped them, so it lands where that save put it; a text's font size
 * scales with the page's height, as that save's did. The fractions it also
 * holds agree with its px (checked when read). */
export function placeLegacyItem(
  item: LegacyJournalItem,
  page: PageSize,
): { box: Box; fontPt: number | null } {
  const sx = page.width / item.layer.width;
  const sy = page.height / item.layer.height;
  const px = item.box;
  return {
    box: { left: px.left * sx, top: px.top * sy, width: px.width * sx, height: px.height * sy },
    fontPt: item.type === "text" ? item.fontPx * sy : null,
  };
}

/** The item to put back, under the id the page gives it, on a page of the
 * given size as shown (page units; only a version 1 item needs it). */
export function recordFromJournal(
  item: JournalItem | LegacyJournalItem,
  id: number,
  page: PageSize,
): ItemRecord {
  let placed: Box = item.box;
  let fontPt = item.type === "text" && "fontPt" in item ? item.fontPt : 0;
  if ("legacy" in item) {
    const legacy = placeLegacyItem(item, page);
    placed = legacy.box;
    fontPt = legacy.fontPt ?? 0;
  }
  const box = { left: placed.left, top: placed.top, width: placed.width, height: placed.height };
  if (item.type === "text")
    return {
      id,
      pageIndex: item.pageIndex,
      box,
      type: "text",
      text: item.text,
      fontPt,
      color: item.color,
      ...("family" in item && item.family !== undefined && { family: item.family }),
    };
  return {
    id,
    pageIndex: item.pageIndex,
    box,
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
