// The form of the opened document as the page knows it: the widgets the view
// found on each page, and the values the user gave its fields since the
// document was opened. A save writes those values; a new document starts empty.
import type { FieldEntry } from "./formField";
import type { WidgetRecord } from "./formWidget";

export class FormState {
  private readonly pages = new Map<number, readonly WidgetRecord[]>();
  private readonly values = new Map<string, FieldEntry>();

  /** A page's widgets as read (in /Annots order); replaces an earlier reading. */
  setWidgets(pageIndex: number, widgets: readonly WidgetRecord[]): void {
    this.pages.set(pageIndex, widgets);
  }

  /** A page's widgets; empty before its reading or on a page without any. */
  widgets(pageIndex: number): readonly WidgetRecord[] {
    return this.pages.get(pageIndex) ?? [];
  }

  /** Every widget of a field, on every page read so far. */
  fieldWidgets(name: string): WidgetRecord[] {
    return [...this.pages.values()].flatMap((list) => list.filter((w) => w.name === name));
  }

  /** Sets a field's value (all its widgets show it); the latest value wins. */
  setValue(entry: FieldEntry): void {
    this.values.set(entry.name, entry);
  }

  /** Goes back to the value the file holds. */
  forgetValue(name: string): void {
    this.values.delete(name);
  }

  value(name: string): FieldEntry | undefined {
    return this.values.get(name);
  }

  /** The values set, in the order first set: what a save writes. */
  readValues(): FieldEntry[] {
    return [...this.values.values()];
  }

  /** Another document: nothing read, nothing set. */
  clear(): void {
    this.pages.clear();
    this.values.clear();
  }
}
