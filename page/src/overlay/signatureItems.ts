// The items a signature, initials or a mark becomes on the pages: a drawing
// or a picture as a picture item sized by its aspect, a typed signature as a
// text item in its handwriting family. Several places at once are one step of
// the history (the caller runs this inside it).
import type { PageSize } from "../core/itemRecord";
import type { ClickPlacing } from "./clickPlacing";
import { buildImageItem, buildTextItem } from "./items";
import { boxOf, placeAt } from "./itemStyle";
import type { Overlay } from "./overlay";
import { signatureSize } from "./model/imageSize";
import { keptOnPage, samePlaceOnEveryPage, type PagePoint } from "./model/signaturePlace";
import { selectItem } from "./selection";
import type { OverlayItem } from "../state";

export type Placeable =
  | {
      kind: "picture";
      bytes: Uint8Array;
      isPng: boolean;
      /** The picture's key in the overlay's store (it must be there). */
      pictureKey: string;
      /** The size it gets on a page of the given size, page units. */
      sizeOn: (page: PageSize) => PageSize;
    }
  | {
      kind: "text";
      text: string;
      family?: string;
      color: string;
      fontPt: number;
      /** The CSS family list it is shown in, its faces loaded. */
      shownIn?: string;
    };

/** Builds one item of `what` at each point (its top-left corner, moved to keep
 * it on the page) and adds it; the last is selected. Gives how many were placed. */
export function placeItems(
  overlay: Overlay,
  what: Placeable,
  points: readonly PagePoint[],
): number {
  let last: OverlayItem | null = null;
  let placed = 0;
  for (const point of points) {
    const page = overlay.pageSize(point.pageIndex);
    if (!page) continue;
    const base = { id: overlay.takeItemId(), pageIndex: point.pageIndex };
    let item: OverlayItem | null;
    if (what.kind === "picture") {
      const size = what.sizeOn(page);
      const at = keptOnPage(point, size, page);
      item = buildImageItem(overlay, {
        ...base,
        ...at,
        size,
        bytes: what.bytes,
        isPng: what.isPng,
        pictureKey: what.pictureKey,
      });
    } else {
      item = buildTextItem(overlay, {
        ...base,
        left: point.left,
        top: point.top,
        text: what.text,
        fontPt: what.fontPt,
        color: what.color,
        ...(what.family !== undefined && { family: what.family }),
      });
      // A text's size is known once laid out, in the face it is shown in.
      if (item && what.shownIn) item.el.style.fontFamily = what.shownIn;
      if (item) placeAt(item, keptOnPage(point, boxOf(item), page));
    }
    if (!item) continue;
    overlay.add(item);
    last = item;
    placed++;
  }
  if (last) selectItem(overlay, last);
  return placed;
}

/** What the Sign panel or a mark button hands over to be placed: a picture's
 * bytes (a drawing's SVG, or a PNG) and its aspect (width / height), placed
 * `height` points high or by the signature rule; or a text. */
export type ToPlace =
  | { kind: "picture"; bytes: Uint8Array; isPng: boolean; aspect: number; height?: number }
  | Omit<Extract<Placeable, { kind: "text" }>, "shownIn">;

function sizeRule(aspect: number, height: number | undefined): (page: PageSize) => PageSize {
  if (height === undefined) return (page) => signatureSize(aspect, page);
  return () => ({ width: height * aspect, height });
}

export interface ClickOptions {
  /** Said while the click is awaited. */
  prompt: string;
  /** The same place on every page, as one step. */
  everyPage?: boolean;
  /** Place again at every click until Escape (a mark tool). */
  repeat?: boolean;
  /** Runs the adding of items as one step of the history. */
  together: (add: () => void) => void;
}

/** Waits for the click on a page and places `what` there (or on every page);
 * with `repeat`, at each click until cancelled. Nothing is placed once another
 * document is open. */
export async function placeByClick(
  overlay: Overlay,
  placing: ClickPlacing,
  what: ToPlace,
  options: ClickOptions,
): Promise<void> {
  const doc = overlay.ctx.doc;
  do {
    const at = await placing.next(options.prompt);
    if (!at || overlay.ctx.doc !== doc) return;
    let placeable: Placeable;
    if (what.kind === "picture") {
      // Stored only now: the store keeps only what an item or a step uses.
      const pictureKey = await overlay.pictures.add(what.bytes);
      if (overlay.ctx.doc !== doc) return;
      const bytes = overlay.pictures.bytes(pictureKey) ?? what.bytes;
      const sizeOn = sizeRule(what.aspect, what.height);
      placeable = { kind: "picture", isPng: what.isPng, bytes, pictureKey, sizeOn };
    } else {
      // Kept on the page by its width in its handwriting face, not in the
      // face shown while that one loads.
      let shownIn: string | undefined;
      try {
        shownIn = await overlay.faces.familyListFor(what.text, what.family);
      } catch {
        // Placed by the face shown now; the item asks for its faces again.
      }
      if (overlay.ctx.doc !== doc) return;
      placeable = { ...what, ...(shownIn && { shownIn }) };
    }
    const points = options.everyPage
      ? samePlaceOnEveryPage(
          at,
          overlay.pageSlots.map((_, i) => overlay.pageSize(i)),
        )
      : [at];
    options.together(() => placeItems(overlay, placeable, points));
  } while (options.repeat);
}
