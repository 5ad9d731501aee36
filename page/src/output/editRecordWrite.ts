// Puts Velloria's record of the items and field values into a document being
// composed as an update (see core/editRecord.ts for where and why).
import { PDFDict, PDFName, PDFString, type PDFDocument, type PDFRef } from "pdf-lib";
import type { FieldEntry } from "../core/formField";
import { utf8Encode } from "../core/encoding";
import { buildEditRecord, PIECE_NAME, type DrawnItem } from "../core/editRecord";
import type { ItemSnapshot } from "./model/snapshot";

/** Adds the record of `items` and `fields` to `doc`, whose original revision
 * is `original`; each picture's bytes are kept once, as the user gave them. */
export function attachEditRecord(
  doc: PDFDocument,
  original: { length: number; sha256: string },
  items: readonly ItemSnapshot[],
  fields: readonly FieldEntry[],
): void {
  const context = doc.context;
  const pictures: PDFRef[] = [];
  const placeOf = new Map<Uint8Array, number>();
  const drawn = items.map((item): DrawnItem => {
    if (item.type === "text") return { ...item };
    let picture = placeOf.get(item.bytes);
    if (picture === undefined) {
      picture = pictures.length;
      placeOf.set(item.bytes, picture);
      pictures.push(context.register(context.stream(item.bytes)));
    }
    const { pageIndex, left, top, width, height, isPng } = item;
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
