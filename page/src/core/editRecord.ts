// Velloria's own record of a completed copy's items and field values, carried
// in the copy's update so that the copy can be edited again: the catalog's
// page-piece dictionary (/PieceInfo, which other programs ignore) holds
// /Velloria << /LastModified date /Private << /Record stream /Pictures [streams] >> >>.
// The record stream is this JSON; each picture's own bytes are a stream of
// /Pictures, named in the JSON by its place there. The record names the
// original revision by its length and SHA-256: the copy's first `length`
// bytes are that revision, and editing again starts from them.
import { utf8Decode } from "./encoding";
import type { FieldEntry, WidgetKey } from "./formField";
import type { Box } from "./itemRecord";

export const EDIT_RECORD_FORMAT = "velloria-edits";
export const EDIT_RECORD_VERSION = 1;

/** The names of the record's place in the catalog. */
export const PIECE_NAME = "Velloria";

export interface EditText {
  type: "text";
  pageIndex: number;
  /** Page units. */
  box: Box;
  text: string;
  /** Page units (points). */
  fontPt: number;
  color: string;
}

export interface EditPicture {
  type: "image";
  pageIndex: number;
  box: Box;
  /** Its place in the record's /Pictures. */
  picture: number;
  isPng: boolean;
}

export type EditItem = EditText | EditPicture;

export interface EditRecord {
  format: typeof EDIT_RECORD_FORMAT;
  version: number;
  /** The original revision: the copy's first `length` bytes. */
  original: { length: number; sha256: string };
  /** In list order (the order they are drawn). */
  items: EditItem[];
  /** The values the save gave the form's fields. */
  fields: FieldEntry[];
}

/** An item as the save drew it, its picture already given a place. */
export type DrawnItem =
  | {
      type: "text";
      pageIndex: number;
      left: number;
      top: number;
      width?: number;
      height?: number;
      text: string;
      fontPt: number;
      color: string;
    }
  | {
      type: "image";
      pageIndex: number;
      left: number;
      top: number;
      width: number;
      height: number;
      isPng: boolean;
      picture: number;
    };

export function buildEditRecord(
  original: { length: number; sha256: string },
  items: readonly DrawnItem[],
  fields: readonly FieldEntry[],
): EditRecord {
  return {
    format: EDIT_RECORD_FORMAT,
    version: EDIT_RECORD_VERSION,
    original: { length: original.length, sha256: original.sha256 },
    items: items.map((item): EditItem => {
      const box = {
        left: item.left,
        top: item.top,
        width: item.width ?? 0,
        height: item.height ?? 0,
      };
      if (item.type === "text") {
        const { pageIndex, text, fontPt, color } = item;
        return { type: "text", pageIndex, box, text, fontPt, color };
      }
      return {
        type: "image",
        pageIndex: item.pageIndex,
        box,
        picture: item.picture,
        isPng: item.isPng,
      };
    }),
    fields: fields.map((f) => ({ ...f })),
  };
}

export type EditRecordParse = { ok: true; record: EditRecord } | { ok: false };

class Refusal extends Error {}

function fail(): never {
  throw new Refusal();
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function finite(v: unknown): number {
  if (typeof v !== "number" || !Number.isFinite(v)) fail();
  return v;
}

function whole(v: unknown): number {
  const n = finite(v);
  if (!Number.isSafeInteger(n) || n < 0) fail();
  return n;
}

function text(v: unknown): string {
  if (typeof v !== "string") fail();
  return v;
}

function box(v: unknown): Box {
  if (!isObject(v)) fail();
  return {
    left: finite(v.left),
    top: finite(v.top),
    width: finite(v.width),
    height: finite(v.height),
  };
}

function item(v: unknown, pictures: number): EditItem {
  if (!isObject(v)) fail();
  const pageIndex = whole(v.pageIndex);
  const placed = box(v.box);
  if (v.type === "text") {
    const color = text(v.color);
    if (!/^#[0-9a-f]{6}$/.test(color)) fail();
    const fontPt = finite(v.fontPt);
    if (fontPt <= 0) fail();
    return { type: "text", pageIndex, box: placed, text: text(v.text), fontPt, color };
  }
  if (v.type === "image") {
    const picture = whole(v.picture);
    if (picture >= pictures || typeof v.isPng !== "boolean") fail();
    return { type: "image", pageIndex, box: placed, picture, isPng: v.isPng };
  }
  return fail();
}

function widgetKey(v: unknown): WidgetKey {
  if (!isObject(v) || !Array.isArray(v.rect) || v.rect.length !== 4) fail();
  const rect = v.rect.map(finite) as unknown as WidgetKey["rect"];
  return { name: text(v.name), pageIndex: whole(v.pageIndex), ordinal: whole(v.ordinal), rect };
}

function field(v: unknown): FieldEntry {
  if (!isObject(v)) fail();
  const value = Array.isArray(v.value) ? v.value.map(text) : text(v.value);
  const entry: FieldEntry = { name: text(v.name), value };
  if (v.widget !== undefined) entry.widget = widgetKey(v.widget);
  return entry;
}

/** Reads a record, refusing anything that is not exactly one this program
 * writes (`pictures`: how many picture streams came with it). Never throws. */
export function parseEditRecord(value: unknown, pictures: number): EditRecordParse {
  try {
    if (!isObject(value) || value.format !== EDIT_RECORD_FORMAT) fail();
    const version = whole(value.version);
    if (version < 1 || version > EDIT_RECORD_VERSION) fail();
    const original = isObject(value.original) ? value.original : fail();
    const sha256 = text(original.sha256);
    if (!/^[0-9a-f]{64}$/.test(sha256)) fail();
    if (!Array.isArray(value.items) || !Array.isArray(value.fields)) fail();
    return {
      ok: true,
      record: {
        format: EDIT_RECORD_FORMAT,
        version,
        original: { length: whole(original.length), sha256 },
        items: value.items.map((v) => item(v, pictures)),
        fields: value.fields.map(field),
      },
    };
  } catch (e) {
    if (e instanceof Refusal) return { ok: false };
    throw e;
  }
}

/** What the host found in a copy (pdf_edit_record's answer). */
export interface FoundRecord {
  /** The copy still starts with the original revision the record names. */
  matches: boolean;
  record: EditRecord;
  /** Each picture's bytes, in the record's order. */
  pictures: Uint8Array[];
}

/** Reads pdf_edit_record's answer: a JSON head, a newline, then the pictures'
 * bytes one after another. Null when any part is not as this program writes
 * it; never throws. */
export function readEditAnswer(answer: Uint8Array): FoundRecord | null {
  const end = answer.indexOf(0x0a);
  if (end < 0) return null;
  let head: unknown;
  let value: unknown;
  try {
    const text = utf8Decode(answer.subarray(0, end));
    if (text === null) return null;
    head = JSON.parse(text);
    const record = (head as { record?: unknown }).record;
    value = typeof record === "string" ? JSON.parse(record) : null;
  } catch {
    return null;
  }
  const { matches, pictures: sizes } = head as { matches?: unknown; pictures?: unknown };
  if (typeof matches !== "boolean" || !Array.isArray(sizes)) return null;
  const pictures: Uint8Array[] = [];
  let at = end + 1;
  for (const size of sizes) {
    if (!Number.isSafeInteger(size) || size < 0 || at + (size as number) > answer.length)
      return null;
    pictures.push(answer.slice(at, at + (size as number)));
    at += size as number;
  }
  if (at !== answer.length) return null;
  const parsed = parseEditRecord(value, pictures.length);
  return parsed.ok ? { matches, record: parsed.record, pictures } : null;
}
