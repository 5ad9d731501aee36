// The shapes of what the page holds: the opened document and the items placed
// on its pages. Each module that keeps some of it owns its own instance.
import type { PageSize, Point } from "./core/itemRecord";

/** The document being edited, as it was read: saves start from these bytes.
 * Never changed in place: another document is a new object, so work started
 * for one can tell whether it is still the one shown. */
export interface DocumentState {
  readonly bytes: Uint8Array | null;
  readonly sourcePath: string;
  /** The host's name for the bytes it holds of this document (its repair
   * and protection steps work on those); null when the host gave none. */
  readonly token: string | null;
  /** The password the user gave to open it; only in memory, gone with the
   * document. "" when it needed none. */
  readonly password: string;
}

/** The overlay layer of one page, covering the page as shown. Its parent is
 * the page wrapper, which carries the page's scale (pageScale.ts). */
export interface PageSlot {
  layer: HTMLDivElement;
  /** The page as shown, page units. */
  size: PageSize;
}

/** A point on a page, in page units (see Point). */
export interface PlacementPoint {
  pageIndex: number;
  left: number;
  top: number;
}

interface ItemBase {
  id: number;
  pageIndex: number;
  el: HTMLDivElement;
  /** Its top-left corner on the page, page units; the element shows it
   * through the page's scale. */
  at: Point;
}

export interface TextItem extends ItemBase {
  type: "text";
  /** The element inside `el` the text is typed in; `el` places and frames it. */
  editor: HTMLDivElement;
  /** "#" and six lower-case hex digits, as the colour control reports it. */
  color: string;
  /** Page units (points). */
  fontPt: number;
  /** A typed signature's handwriting family (see TextRecord). */
  family?: string;
}

export interface ImageItem extends ItemBase {
  type: "image";
  bytes: Uint8Array;
  isPng: boolean;
  /** The picture's SHA-256 (lower-case hex): its key in the history's picture store. */
  pictureKey: string;
  /** natural width / natural height; 1 until the picture has loaded. */
  aspect: number;
  /** Its shown size, page units. */
  size: PageSize;
  /** The object URL shown by the item's img; released with the item. */
  objectUrl: string;
}

export type OverlayItem = TextItem | ImageItem;
