// Puts Velloria's record of the items and field values into a document being
// composed as an update (see core/editRecord.ts for where and why).
import { PDFDict, PDFName, PDFString, type PDFDocument, type PDFRef } from "pdf-lib";
import type { FieldEntry } from "../core/formField";
import { utf8Encode } from "../core/encoding";
import { buildEditRecord, PIECE_NAME, type DrawnItem } from "../core/editRecord";
import type { ImageSnapshot, ItemSnapshot } from "./model/snapshot";

/** Adds the record of `items` and `fields` to `doc`, whose original revision
 * is `original`. Each picture is kept once, with the pixels the page shows it
 * with (`embedded`), not the camera's full picture: the copy stays the size
 * its pages need. */
export function attachEditRecord(
  doc: PDFDocument,
  original: { length: number; sha256: string },
  items: readonly ItemSnapshot[],
  fields: readonly FieldEntry[],
  embedded: ReadonlyMap<ImageSnapshot, { bytes: Uint8Array; isPng: boolean }> = new Map(),
): void {
  const context = doc.context;
  const pictures: PDFRef[] = [];
  const placeOf = new Map<Uint8Array, number>();
  const drawn = items.map((item): DrawnItem => {
    if (item.type === "text") return { ...item };
    const kept = embedded.get(item) ?? { bytes: item.bytes, isPng: item.isPng };
    let picture = placeOf.get(kept.bytes);
    if (picture === undefined) {
      picture = pictures.length;
      placeOf.set(kept.bytes, picture);
      pictures.push(context.register(context.stream(kept.bytes)));
    }
    const { pageIndex, left, top, width, height } = item;
    const { isPng } = kept;
    return { type: "image", pageIndex, left, top, width, height, isPng, picture };
  });
  const record = buildEditRecord(original, drawn, fields);
  const recordRef = context.register(context.flateStream(utf8Encode(JSON.stringify(record))));
  const data = context.obj({
    LastModified: PDFString.fromDate(new Date()),
    Private: context.obj({ Record: recordRef, Pictures: pictures }),
  });
  const catalog = doc.catalog;
  const existing = catalog.lookup(PDFName.of("PieceInfo"));
  if (existing instanceof PDFDict) existing.set(PDFName.of(PIECE_NAME), data);
  else catalog.set(PDFName.of("PieceInfo"), context.obj({ [PIECE_NAME]: data }));
}
