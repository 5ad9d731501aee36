// The form's own fields on screen: one layer per page between the page's
// picture and the items, holding one real element per widget (input,
// textarea, select, check box, radio) where the widget lies, in the form's
// Tab order. A value the user gives goes into the context's form and is
// announced ("fields-changed"); every widget of that field then shows it, the
// canvas stops drawing the widgets drawn here, and the text is drawn with the
// faces and the layout the saved file will carry (fieldRendition.ts).
import type { PageContext } from "../context";
import type { FieldChange, FieldSetting } from "../core/fieldChange";
import { sameSetting } from "../core/fieldChange";
import { widgetPlacement, type ShownPage } from "../core/fieldGeometry";
import type { FieldControl, FieldView } from "./fieldView";
import { OFF, sameWidget, type FieldValue, type WidgetKey } from "../core/formField";
import { tabOrder, type WidgetRecord } from "../core/formWidget";
import { pageLength } from "../pageScale";
import { buildEditor, nameEditor, writeEditor } from "./fieldEditors";
import { hostFieldNames } from "../view/formFields";
import { drawFieldText, type FieldFaces } from "./fieldRendition";

/** What the page's drawing is told about a widget (pdf.js storage). */
export type CanvasStorage = (
  pageIndex: number,
  entries: { id: string; value: Record<string, unknown> }[],
) => void;

const TEXT_DRAWN = new Set(["text", "combo", "list"]);
const SHOWN_KINDS = new Set(["text", "checkbox", "radio", "combo", "list"]);

/** Whether the box or radio `view` is on for the field value `value`. */
function isOn(view: FieldView, value: FieldValue | null, chosen?: WidgetKey): boolean {
  const v = typeof value === "string" ? value : (value?.[0] ?? OFF);
  if (v === OFF || view.record.onState !== v) return false;
  return !chosen || view.record.kind !== "radio" || sameWidget(chosen, view.record);
}

export class FieldsLayer implements FieldControl {
  private readonly layers = new Map<number, HTMLDivElement>();
  private readonly itemLayers = new Map<number, HTMLDivElement>();
  private readonly byName = new Map<string, FieldView[]>();
  private nextSession = 1;
  /** The host's names of the document's fields, asked once per document. */
  private hostNames: Promise<ReadonlyMap<string, string>> | null = null;
  private generation = 0;

  constructor(
    readonly ctx: PageContext,
    private readonly faces: FieldFaces,
    private readonly canvas: CanvasStorage,
  ) {
    ctx.events.on("document-reset", () => this.clear());
    ctx.events.on("page-laid-out", ({ pageIndex, layer }) => this.layOut(pageIndex, layer));
    ctx.events.on("fields-found", ({ pageIndex, widgets, page }) =>
      this.build(pageIndex, widgets, page),
    );
  }

  /** Every widget element of a field, in the order built. */
  views(name: string): readonly FieldView[] {
    return this.byName.get(name) ?? [];
  }

  /** The value a field shows now: the user's, else the file's. */
  current(name: string): FieldValue | null {
    const set = this.ctx.form.value(name);
    if (set) return set.value;
    return this.views(name)[0]?.record.value ?? null;
  }

  /** The user's setting of a field (null: as in the file). */
  setting(name: string): FieldSetting {
    return this.ctx.form.value(name)?.value ?? null;
  }

  /** Gives a field a value (null: back to the file's), shows it on every
   * widget of the field and announces the change. */
  set(
    name: string,
    after: FieldSetting,
    options: { source?: FieldChange["source"]; session?: number; widget?: WidgetKey } = {},
  ): void {
    const before = this.setting(name);
    const widget = options.widget;
    const beforeWidget = this.ctx.form.value(name)?.widget;
    if (
      sameSetting(before, after) &&
      (!widget || !beforeWidget || sameWidget(widget, beforeWidget))
    )
      return;
    if (after === null) this.ctx.form.forgetValue(name);
    else this.ctx.form.setValue({ name, value: after, ...(widget ? { widget } : {}) });
    this.show(name);
    this.ctx.events.emit("fields-changed", {
      name,
      before,
      after,
      ...(widget ? { widget } : {}),
      ...(beforeWidget ? { beforeWidget } : {}),
      session: options.session ?? -1,
      source: options.source ?? "user",
    });
  }

  /** A new focus of a field's editor: what is typed in it is one step. */
  takeSession(): number {
    return this.nextSession++;
  }

  /** Shows a field's value on each of its widgets: the editors (but the one
   * being typed in), the canvas, the drawn text. */
  show(name: string): void {
    const value = this.current(name);
    const entry = this.ctx.form.value(name);
    const active = document.activeElement;
    const storage = new Map<number, { id: string; value: Record<string, unknown> }[]>();
    for (const view of this.views(name)) {
      // The editor being typed in holds the text already (and its caret).
      const typing =
        view.editor === active &&
        !(view.editor instanceof HTMLSelectElement) &&
        view.record.kind !== "checkbox" &&
        view.record.kind !== "radio";
      if (!typing) writeEditor(view, value, entry?.widget);
      const tell = this.canvasEntry(view, value, entry !== undefined, entry?.widget);
      if (tell && JSON.stringify(tell) !== view.told) {
        view.told = JSON.stringify(tell);
        const list = storage.get(view.record.pageIndex) ?? [];
        list.push({ id: view.record.viewId, value: tell });
        storage.set(view.record.pageIndex, list);
      }
      if (TEXT_DRAWN.has(view.record.kind)) {
        void drawFieldText(this.ctx, this.faces, view, entry ? value : null);
      }
    }
    for (const [pageIndex, entries] of storage) this.canvas(pageIndex, entries);
  }

  /** How the canvas draws a widget: a text drawn here is left out of it; a
   * box shows the state chosen here with the file's own looks. */
  private canvasEntry(
    view: FieldView,
    value: FieldValue | null,
    set: boolean,
    chosen?: WidgetKey,
  ): Record<string, unknown> | null {
    if (!view.record.viewId) return null;
    if (TEXT_DRAWN.has(view.record.kind)) return { noView: set };
    if (view.record.kind === "checkbox" || view.record.kind === "radio")
      return { value: set ? isOn(view, value, chosen) : null };
    return null;
  }

  private layOut(pageIndex: number, layer: HTMLDivElement): void {
    this.itemLayers.set(pageIndex, layer);
    // A page laid out anew keeps its fields beneath its new items' layer;
    // a page without fields gets no layer for them.
    if (this.layers.has(pageIndex)) this.fieldsLayer(pageIndex);
  }

  /** The page's layer of fields, made beneath its items' layer when missing. */
  private fieldsLayer(pageIndex: number): HTMLDivElement | null {
    const layer = this.itemLayers.get(pageIndex);
    if (!layer?.isConnected) return null;
    let fields = this.layers.get(pageIndex);
    if (!fields || !fields.isConnected || fields.nextElementSibling !== layer) {
      fields = document.createElement("div");
      fields.className = "fields";
      layer.before(fields);
      this.layers.set(pageIndex, fields);
    }
    return fields;
  }

  private build(pageIndex: number, widgets: readonly WidgetRecord[], page: ShownPage): void {
    const layer = this.fieldsLayer(pageIndex);
    if (!layer) return;
    layer.replaceChildren();
    for (const list of this.byName.values()) {
      const kept = list.filter((v) => v.record.pageIndex !== pageIndex);
      list.splice(0, list.length, ...kept);
    }
    const shown = widgets.map((w) => ({
      rect: w.rect,
      hidden: w.hidden || !SHOWN_KINDS.has(w.kind),
    }));
    const names = new Set<string>();
    // Built apart and put in at once: one change to the page, one layout.
    const built = document.createDocumentFragment();
    for (const i of tabOrder(shown, null)) {
      const record = widgets[i]!;
      const view = this.buildView(record, page);
      built.append(view.el);
      const list = this.byName.get(record.name) ?? [];
      list.push(view);
      this.byName.set(record.name, list);
      names.add(record.name);
    }
    layer.append(built);
    // Fields filled before the page was read (a same-name widget elsewhere,
    // a value put back) show their value here too.
    for (const name of names) if (this.ctx.form.value(name)) this.show(name);
    this.nameFromHost(pageIndex);
  }

  /** Names the page's editors the viewer left without a tooltip by what the
   * host finds in the file, once it answers (the page never waits for it). */
  private nameFromHost(pageIndex: number): void {
    const generation = this.generation;
    this.hostNames ??= hostFieldNames(this.ctx);
    void this.hostNames.then((names) => {
      if (generation !== this.generation || names.size === 0) return;
      for (const list of this.byName.values())
        for (const view of list)
          if (view.record.pageIndex === pageIndex && view.record.tooltip.trim() === "")
            nameEditor(view, names.get(view.record.name));
    });
  }

  private buildView(record: WidgetRecord, page: ShownPage): FieldView {
    const placement = widgetPlacement(page, record.rect, record.rotation);
    const el = document.createElement("div");
    el.className = "field";
    el.dataset.field = record.name;
    el.dataset.kind = record.kind;
    el.style.left = pageLength(placement.left);
    el.style.top = pageLength(placement.top);
    el.style.width = pageLength(placement.shownWidth);
    el.style.height = pageLength(placement.shownHeight);
    const view: FieldView = {
      record,
      page,
      placement,
      el,
      editor: el,
      told: "",
      drawing: 0,
    };
    view.editor = buildEditor(this, view);
    if (placement.angle !== 0) {
      // Laid out in the widget's own box and turned as its text is drawn:
      // the caret, the selection and a reader's box run along the field.
      const e = view.editor.style;
      e.inset = "auto";
      e.width = pageLength(placement.width);
      e.height = pageLength(placement.height);
      e.left = `calc(50% - ${pageLength(placement.width / 2)})`;
      e.top = `calc(50% - ${pageLength(placement.height / 2)})`;
      e.transform = `rotate(${placement.angle}deg)`;
    }
    el.append(view.editor);
    const set = this.ctx.form.value(record.name);
    writeEditor(view, set ? set.value : record.value, set?.widget);
    return view;
  }

  private clear(): void {
    this.generation++;
    this.hostNames = null;
    this.layers.clear();
    this.itemLayers.clear();
    this.byName.clear();
  }
}
