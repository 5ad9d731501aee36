// What main.ts hands to the page's modules instead of shared globals.
import type { Elements } from "./dom";
import type { DropPurpose, PageEvents } from "./events";
import type { DocumentState } from "./state";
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
  /** Whether the items differ from the document as opened or last saved. */
  isModified: () => boolean;
  /** Call before the document would be closed or replaced: with unsaved
   * changes, asks whether to save them first. True when the document may go
   * (nothing unsaved, saved now, or given up); false to keep everything. */
  mayDropWork: (purpose: DropPurpose) => Promise<boolean>;
}
