// An item as plain data: what undo needs to put a deleted item back and what
// the recovery journal writes. Pictures are named by their content key (see
// pictureStore.ts), never carried as bytes, so a record is cheap to keep.

/** A position on a page, in page units: points of the page as shown (its view
 * box turned by its rotation, one unit a point even where the page has a user
 * unit of its own), origin at the shown page's top-left corner, y downwards.
 * The screen shows one unit as the page's scale in CSS px, whatever the zoom. */
export interface Point {
  left: number;
  top: number;
}

/** An item's box on its page, page units. A text sizes itself to its
 * contents, so its width and height are what it showed, not a constraint. */
export interface Box extends Point {
  width: number;
  height: number;
}

/** The size of a page as shown, page units. */
export interface PageSize {
  width: number;
  height: number;
}

interface RecordBase {
  id: number;
  pageIndex: number;
  box: Box;
}

export interface TextRecord extends RecordBase {
  type: "text";
  text: string;
  /** The font size, page units (points). */
  fontPt: number;
  /** "#" and six lower-case hex digits. */
  color: string;
  /** The handwriting family a typed signature is written in; absent for
   * ordinary text, which is shown and saved in the text family. */
  family?: string;
  /** Where the screen put the lines, page units: the first baseline's depth
   * below the top, and the step between baselines. Absent where nothing was
   * laid out; a save then uses fixed fractions of the font size. */
  lines?: TextLines;
}

export interface TextLines {
  firstBaseline: number;
  lineStep: number;
}

export interface PictureRecord extends RecordBase {
  type: "image";
  /** The picture's SHA-256, lower-case hex: its key in the picture store. */
  pictureKey: string;
  isPng: boolean;
}

export type ItemRecord = TextRecord | PictureRecord;

export function samePoint(a: Point, b: Point): boolean {
  return a.left === b.left && a.top === b.top;
}

export function sameBox(a: Box, b: Box): boolean {
  return samePoint(a, b) && a.width === b.width && a.height === b.height;
}

/** The items on the pages, read in one go: each as plain data in the item
 * list's order (the order a save draws them). A save and the recovery journal
 * both start from this reading. */
export interface PlacedItems {
  records: ItemRecord[];
}
