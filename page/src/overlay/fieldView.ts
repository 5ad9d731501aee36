// A widget's element on the fields layer, and what its editor may ask of the
// layer: shared by the layer (fields.ts), the editors and the drawn text.
import type { PageContext } from "../context";
import type { FieldChange, FieldSetting } from "../core/fieldChange";
import type { ShownPage, WidgetPlacement } from "../core/fieldGeometry";
import type { FieldValue, WidgetKey } from "../core/formField";
import type { WidgetRecord } from "../core/formWidget";

export interface FieldView {
  record: WidgetRecord;
  page: ShownPage;
  placement: WidgetPlacement;
  el: HTMLDivElement;
  editor: HTMLElement;
  /** What the canvas was last told of this widget. */
  told: string;
  /** The latest drawing asked for; older answers are dropped. */
  drawing: number;
}

export interface FieldControl {
  readonly ctx: PageContext;
  views(name: string): readonly FieldView[];
  current(name: string): FieldValue | null;
  set(
    name: string,
    after: FieldSetting,
    options?: { source?: FieldChange["source"]; session?: number; widget?: WidgetKey },
  ): void;
  takeSession(): number;
}
