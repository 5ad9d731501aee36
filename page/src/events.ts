// What happens to the page, announced to whoever listens: the view tells of
// the document and its pages, the overlay of every change to its items.
import type { ItemChange } from "./core/itemChange";
import type { PageSize } from "./core/itemRecord";
import type { ZoomMode } from "./core/zoomMode";
import type { WidgetRecord } from "./core/formWidget";
import type { ShownPage } from "./core/fieldGeometry";
import type { FieldChange } from "./core/fieldChange";

/** Events that come from the host (a close requested; later a file dropped,
 * the page restarted). The bridge delivers them; main.ts re-announces each one
 * here, where the page's modules subscribe. */
export interface HostEventMap {
  /** The user closes the window; the host waits for the page's answer to
   * request `request` (see view/unsavedWork.ts). */
  "close-requested": { request: number };
}

/** Why the document's unsaved work would go. */
export type DropPurpose = "closing" | "opening";

export interface PageEventMap extends HostEventMap {
  /** A document was opened and shown: its pages laid out, the first drawn. */
  "document-opened": { path: string; pageCount: number };
  /** One page of the document being opened is in the column at its final
   * size, its layer ready for items; pages come in order. `size`: the page as
   * shown, page units. */
  "page-laid-out": { pageIndex: number; layer: HTMLDivElement; size: PageSize };
  /** The pages are shown at another zoom (or a document was opened at the
   * one there is): the mode, and the percentage of the page in view. */
  "zoom-changed": { mode: ZoomMode; percent: number | null };
  /** The form widgets of a laid-out page were read (pages with none are not
   * announced); rectangles in page units, in the page's /Annots order. */
  "fields-found": { pageIndex: number; widgets: readonly WidgetRecord[]; page: ShownPage };
  /** A new opening begins: the previous document's pages are gone. */
  "document-reset": undefined;
  /** One item was added, removed or changed, with what changed (a reset
   * clears the items without announcing each one). Fired once per finished
   * gesture: a drag announces its move when the pointer is released. */
  "items-changed": ItemChange;
  /** A form field was given a value, or went back to the file's (announced
   * once per change, by the fields layer). */
  "fields-changed": FieldChange;
  /** The undo history changed: a step recorded, undone or redone, a save, a new document. */
  "history-changed": HistoryStatus;
  /** The user chose to close, or to open another document, without saving the
   * unsaved changes of the document at `path`: they are given up for good.
   * A listener that must finish before the document goes (the window may close
   * right after) adds its promise to `pending`. */
  "work-discarded": { path: string; purpose: DropPurpose; pending: Promise<unknown>[] };
  /** The document is about to go (the window closes, another document is
   * opened): its unsaved work was saved, given up, or there was none. What
   * keeps state beside the document brings it up to date now, adding its
   * promise to `pending`; the window may close right after. */
  "document-leaving": { purpose: DropPurpose; pending: Promise<unknown>[] };
}

/** What the undo history allows now, and whether the document differs from
 * its file as opened or last saved. */
export interface HistoryStatus {
  canUndo: boolean;
  canRedo: boolean;
  modified: boolean;
}

export type PageEventName = keyof PageEventMap;

type DetailArgs<K extends PageEventName> = PageEventMap[K] extends undefined
  ? []
  : [detail: PageEventMap[K]];

/** A typed event target: events are CustomEvents carrying their detail. */
export class PageEvents extends EventTarget {
  emit<K extends PageEventName>(type: K, ...detail: DetailArgs<K>): void {
    this.dispatchEvent(new CustomEvent(type, { detail: detail[0] }));
  }

  /** Calls `listener` with each event's detail; returns the unsubscriber. */
  on<K extends PageEventName>(type: K, listener: (detail: PageEventMap[K]) => void): () => void {
    const handler = (e: Event) => listener((e as CustomEvent<PageEventMap[K]>).detail);
    this.addEventListener(type, handler);
    return () => this.removeEventListener(type, handler);
  }
}
