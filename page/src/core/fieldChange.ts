// One change to a form field's value, as data, announced once where it is
// made (the "fields-changed" event): the undo history records it, the
// recovery journal keeps the values it leads to, the screen shows them.
import type { FieldValue, WidgetKey } from "./formField";

/** A field's value as the user left it; null: as the file holds it. */
export type FieldSetting = FieldValue | null;

export interface FieldChange {
  name: string;
  before: FieldSetting;
  after: FieldSetting;
  /** The radio the user chose, where several share an on-state; and the one
   * chosen before. */
  widget?: WidgetKey;
  beforeWidget?: WidgetKey;
  /** Which focus of the field it was typed in: what is typed in one focus
   * makes one step. -1: a change of its own (a box ticked, an option chosen). */
  session: number;
  /** "user": what the user did, and values put back from a journal;
   * "history": undoing or redoing a step, which is no new step. */
  source: "user" | "history";
}

export function sameSetting(a: FieldSetting, b: FieldSetting): boolean {
  if (a === null || b === null) return a === b;
  if (typeof a === "string" || typeof b === "string") return a === b;
  return a.length === b.length && a.every((v, i) => v === b[i]);
}
