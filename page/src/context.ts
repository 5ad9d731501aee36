// What main.ts hands to the page's modules instead of shared globals.
import type { ItemRecord, PageSize, PlacedItems } from "./core/itemRecord";
import type { FontHost } from "./core/fontHost";
import type { FormState } from "./core/formState";
import type { FieldEntry } from "./core/formField";
import type { PictureStore } from "./core/pictureStore";
import type { Elements } from "./dom";
import type { DropPurpose, PageEvents } from "./events";
import type { DocumentState } from "./state";
import type { Busy } from "./view/busy";
import type { PdfWorkers } from "./view/pdfjs";
import type { Status } from "./view/status";

export interface PageContext {
  /** The markup's elements, found once at start-up. */
  els: Elements;
  /** The opened document; replaced by the open action alone, at the moment
   * another document takes its place. Work that outlives a moment (a save, a
   * picture being read, a host's answer) keeps the object it started with and
   * does nothing once `doc` is another. */
  doc: DocumentState;
  /** "document-opened", "page-laid-out", "document-reset", "items-changed",
   * and later the host's own events (see HostEventMap). */
  events: PageEvents;
  /** The one notice line at the bottom of the window. */
  status: Status;
  /** The user's actions under way; every action runs through it. */
  busy: Busy;
  /** pdf.js's workers, which every reading of a document goes through. */
  pdf: PdfWorkers;
  /** The host's fonts, its answers kept: the screen and the writer ask the same. */
  fonts: FontHost;
  /** Whether the items differ from the document as opened or last saved. */
  isModified: () => boolean;
  /** Call before the document would be closed or replaced: with unsaved
   * changes, asks whether to save them first. True when the document may go
   * (nothing unsaved, saved now, or given up); false to keep everything. */
  mayDropWork: (purpose: DropPurpose) => Promise<boolean>;
  /** The items on the pages, for the features that do not show them (the
   * save, the recovery journal). */
  items: PageItems;
  /** The form's widgets as the view found them, and the values given to its
   * fields (what a save writes). */
  form: FormState;
  /** Gives fields values from a recovery journal, each an undoable change
   * shown on every widget of its field (pages read later show it too). */
  putBackFields: (entries: readonly FieldEntry[]) => void;
}

/** The overlay's items as plain data: what a save draws and a journal keeps
 * come from the same reading, never from the items' elements. */
export interface PageItems {
  /** Every item, read at once. */
  read(): PlacedItems;
  /** The bytes of every picture an item or an undo step refers to. */
  readonly pictures: PictureStore;
  /** How many pages have a layer for items. */
  readonly pageCount: number;
  /** The size of a page as shown, page units, or null when the page has no layer. */
  pageSize(pageIndex: number): PageSize | null;
  /** A new item's id. */
  takeItemId(): number;
  /** Call as a save starts; the function it gives marks the saved state once
   * the file is written (changes made meanwhile leave the document modified). */
  beginSave(): () => void;
  /** Puts items from a recovery journal back, each an added item the user can
   * undo; their pictures must be in `pictures` already. Gives how many were placed. */
  putBack(records: readonly ItemRecord[]): number;
}
