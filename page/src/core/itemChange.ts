// One change to an item, as data, announced once where it is made: whoever
// listens (the undo history, the recovery journal, the readers' order) learns
// what changed from it, and the history records it without the code that made
// the change knowing of any history.
import type { Box, ItemRecord, Point } from "./itemRecord";

/** What the change was. `index`: the item's place in the item list. */
export type ChangeBody =
  /** `awaitsPicture`: a picture not shown yet; it is added for good (as far as
   * undo goes) by its "picture-loaded", with the size it then takes. */
  | { kind: "add"; item: ItemRecord; index: number; awaitsPicture?: true }
  /** `item`: the item as it was just before it went. */
  | { kind: "delete"; item: ItemRecord; index: number }
  | { kind: "picture-loaded"; item: ItemRecord; index: number }
  /** `byKey`: one press of a key; presses in a row make one step. */
  | { kind: "move"; before: Point; after: Point; byKey?: true }
  | { kind: "resize"; before: Box; after: Box; byKey?: true }
  /** `session`: which focus of the text it was typed in; what is typed in one
   * focus makes one step. */
  | { kind: "text"; before: string; after: string; session: number }
  /** A toolbar control's changes make one step until the control commits its value. */
  | { kind: "fontSize"; before: number; after: number }
  | { kind: "color"; before: string; after: string };

export type ItemChangeKind = ChangeBody["kind"];

/** "user": anything the user does, and items put back from a journal;
 * "history": undoing or redoing a step, which is no new step. */
export type ChangeSource = "user" | "history";

export type ItemChange = ChangeBody & {
  /** The item's id, as in its element's data-item-id. */
  id: number;
  itemType: "text" | "image";
  source: ChangeSource;
};
