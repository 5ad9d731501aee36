// What a signature is, as the panel makes it and the library keeps it.
import { fromBase64, toBase64 } from "../../core/encoding";
import { readDrawnSignature, keptDrawing, type DrawnSignature } from "./strokes";

export type SignatureKind = "signature" | "initials";
export type SignatureWay = "draw" | "type" | "picture";

/** The most kept of each kind (the host refuses more). */
export const MAX_KEPT = 10;

export interface TypedSignature {
  text: string;
  /** The style's font family, or the plain face's. */
  family: string;
  ink: "black" | "blue";
}

export interface PictureSignature {
  /** PNG, with alpha where the paper was removed. */
  png: Uint8Array;
  width: number;
  height: number;
}

export type SignatureContent =
  | { way: "draw"; drawn: DrawnSignature }
  | { way: "type"; typed: TypedSignature }
  | { way: "picture"; picture: PictureSignature };

export interface Signature {
  kind: SignatureKind;
  name: string;
  content: SignatureContent;
}

/** The content as the host keeps it (JSON). */
export function keptData(content: SignatureContent): Record<string, unknown> {
  switch (content.way) {
    case "draw":
      return keptDrawing(content.drawn);
    case "type":
      return { ...content.typed };
    case "picture":
      return {
        png: toBase64(content.picture.png),
        width: content.picture.width,
        height: content.picture.height,
      };
  }
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** A kept entry's content, or null when it is damaged or not one of ours. */
export function readKept(way: unknown, data: unknown): SignatureContent | null {
  if (way === "draw") {
    const drawn = readDrawnSignature(data);
    return drawn && { way, drawn };
  }
  if (typeof data !== "object" || data === null) return null;
  const d = data as Record<string, unknown>;
  if (way === "type") {
    if (typeof d.text !== "string" || d.text.trim() === "" || d.text.length > 200) return null;
    if (typeof d.family !== "string" || d.family === "") return null;
    if (d.ink !== "black" && d.ink !== "blue") return null;
    return { way, typed: { text: d.text, family: d.family, ink: d.ink } };
  }
  if (way === "picture") {
    const png = typeof d.png === "string" ? fromBase64(d.png) : null;
    if (!png || !PNG_SIGNATURE.every((b, i) => png[i] === b)) return null;
    const size = (v: unknown) =>
      typeof v === "number" && Number.isInteger(v) && v > 0 && v <= 20000;
    if (!size(d.width) || !size(d.height)) return null;
    return { way, picture: { png, width: d.width as number, height: d.height as number } };
  }
  return null;
}

/** The notice for files the library skipped, or null when none was. */
export function skippedNotice(skipped: number): string | null {
  if (skipped <= 0) return null;
  return skipped === 1
    ? "One kept signature could not be read and was skipped."
    : `${skipped} kept signatures could not be read and were skipped.`;
}

/** A name for a new signature that no kept one of its kind has. */
export function freshName(kind: SignatureKind, taken: readonly string[]): string {
  const base = kind === "initials" ? "Initials" : "Signature";
  for (let n = 1; ; n++) {
    const name = n === 1 ? base : `${base} ${n}`;
    if (!taken.includes(name)) return name;
  }
}
