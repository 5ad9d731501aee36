// Draws a filled widget's text over the page as the saved file will show it:
// the lines, size, colour and clip of the shared field plan, in the host's
// faces registered as web fonts, each line stretched to the width the host's
// shaping gave it. The editor above keeps the caret; its size and faces follow
// the plan, so auto size applies while typing.
import type { PageContext } from "../context";
import { parseDefaultAppearance } from "../core/defaultAppearance";
import { planFieldText, type FieldTextRule } from "../core/fieldText";
import { textBehaviour, type FieldValue } from "../core/formField";
import { pageLength } from "../pageScale";
import type { FieldView } from "./fieldView";

/** Where the faces of the host are shown from (the items' faces). */
export interface FieldFaces {
  register(id: string): Promise<string>;
}

const SVG = "http://www.w3.org/2000/svg";

/** The list box's chosen rows, as the writer paints them. */
const HIGHLIGHT = "rgb(153, 193, 218)";

function ruleOf(view: FieldView): FieldTextRule {
  const r = view.record;
  const u = view.page.userUnit;
  return {
    kind: r.kind,
    flags: r.flags,
    maxLen: r.maxLen,
    align: r.align,
    appearance: r.appearance.font === null ? parseDefaultAppearance(null) : r.appearance,
    box: {
      width: view.placement.width / u,
      height: view.placement.height / u,
      border: r.border,
    },
    options: r.options.map((o) => ({ exportValue: o.exportValue, display: o.displayValue })),
    topIndex: 0,
  };
}

const css = (c: readonly number[]) =>
  `rgb(${c.map((v) => Math.round(Math.min(1, Math.max(0, v)) * 255)).join(", ")})`;

function svg<K extends keyof SVGElementTagNameMap>(
  tag: K,
  attrs: Record<string, string | number>,
): SVGElementTagNameMap[K] {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

/** One shape of a field's drawing: its element, attributes (null: none) and text. */
interface Shape {
  tag: "rect" | "text";
  attrs: Record<string, string | number | null>;
  text?: string;
}

/** Sets the attributes of `el` that differ from `attrs` (null removes one). */
function update(el: Element, attrs: Record<string, string | number | null>): void {
  for (const [k, v] of Object.entries(attrs)) {
    if (v === null) {
      if (el.hasAttribute(k)) el.removeAttribute(k);
    } else if (el.getAttribute(k) !== String(v)) el.setAttribute(k, String(v));
  }
}

/** Sets the inline style properties of `style` that differ from `props`. */
function restyle(style: CSSStyleDeclaration, props: Partial<Record<string, string>>): void {
  const s = style as unknown as Record<string, string>;
  for (const [k, v] of Object.entries(props)) if (v !== undefined && s[k] !== v) s[k] = v;
}

/** Makes the children of `clip` the shapes listed, keeping the elements it has
 * where they are of the same kind. */
function drawShapes(clip: SVGSVGElement, shapes: readonly Shape[], family: string): void {
  shapes.forEach((shape, i) => {
    let el = clip.children[i];
    if (!el || el.tagName !== shape.tag) {
      const made = svg(shape.tag, {});
      if (el) el.replaceWith(made);
      else clip.append(made);
      el = made;
    }
    update(el, shape.attrs);
    if (shape.text !== undefined) {
      restyle((el as SVGElement).style, { fontFamily: family, whiteSpace: "pre" });
      if (el.textContent !== shape.text) el.textContent = shape.text;
    }
  });
  while (clip.children.length > shapes.length) clip.lastElementChild!.remove();
}

/** Draws `value` on the widget (null: the canvas shows the file's own look). */
export async function drawFieldText(
  ctx: PageContext,
  faces: FieldFaces,
  view: FieldView,
  value: FieldValue | null,
): Promise<void> {
  const mine = ++view.drawing;
  const old = () => view.el.querySelector(":scope > svg");
  if (value === null) {
    old()?.remove();
    delete view.el.dataset.drawn;
    return;
  }
  const doc = ctx.doc;
  const rule = ruleOf(view);
  try {
    const plan = await planFieldText(rule, value, ctx.fonts);
    // A face that cannot be fetched leaves its text to the next one listed.
    const families = (
      await Promise.allSettled(plan.faces.filter((f) => !f.color).map((f) => faces.register(f.id)))
    ).flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
    if (mine !== view.drawing || ctx.doc !== doc) return;
    const family = [...families.map((f) => `"${f}"`), "Helvetica", "sans-serif"].join(", ");
    const { width, height } = rule.box;
    const u = view.page.userUnit;
    const p = view.placement;
    const [cx, cy, cw, ch] = plan.clip;
    // The drawing already shown is changed where it differs, not built anew:
    // a key then repaints a few glyphs, and the page's layers stay as they are.
    const gone = old();
    const root = gone instanceof SVGSVGElement ? gone : svg("svg", {});
    update(root, { viewBox: `0 0 ${width} ${height}` });
    restyle(root.style, {
      width: pageLength(p.width),
      height: pageLength(p.height),
      left: `calc(50% - ${pageLength(p.width / 2)})`,
      top: `calc(50% - ${pageLength(p.height / 2)})`,
      transform: p.angle !== 0 ? `rotate(${p.angle}deg)` : "",
    });
    let clip = root.firstElementChild;
    if (!(clip instanceof SVGSVGElement)) {
      clip = svg("svg", {});
      root.replaceChildren(clip);
    }
    update(clip, {
      x: cx,
      y: height - cy - ch,
      width: Math.max(0, cw),
      height: Math.max(0, ch),
      viewBox: `${cx} ${height - cy - ch} ${Math.max(0, cw)} ${Math.max(0, ch)}`,
      overflow: "hidden",
    });
    const shapes: Shape[] = [
      ...plan.highlights.map(([y, h]): Shape => ({
        tag: "rect",
        attrs: { x: 0, y: height - y - h, width, height: h, fill: HIGHLIGHT },
      })),
      ...plan.lines.map((line): Shape => ({
        tag: "text",
        attrs: {
          x: line.x,
          y: height - line.baseline,
          "font-size": plan.size,
          fill: css(plan.color),
          direction: "ltr",
          ...(line.width > 0
            ? { textLength: line.width, lengthAdjust: "spacingAndGlyphs" }
            : { textLength: null, lengthAdjust: null }),
        },
        text: line.text,
      })),
    ];
    drawShapes(clip as SVGSVGElement, shapes, family);
    if (!gone) view.el.prepend(root);
    else if (gone !== root) gone.replaceWith(root);
    if (view.el.dataset.drawn !== "true") view.el.dataset.drawn = "true";
    if (view.el.dataset.size !== String(plan.size)) view.el.dataset.size = String(plan.size);
    // The editor's caret and selection follow the drawn text.
    const editor = view.editor;
    if (!(editor instanceof HTMLSelectElement) && editor.getAttribute("type") !== "checkbox") {
      const r = view.record;
      const pad = (r.border + 2) * u;
      restyle(editor.style, {
        fontFamily: family,
        fontSize: pageLength(plan.size * u),
        caretColor: css(plan.color),
        paddingLeft: pageLength(pad),
        paddingRight: pageLength(pad),
        textAlign: r.align === 1 ? "center" : r.align === 2 ? "right" : "left",
        ...(textBehaviour(r.flags, r.maxLen).comb ? { letterSpacing: "0" } : {}),
      });
    }
  } catch (e) {
    console.error(`Could not draw the field “${view.record.name}”:`, e);
  }
}
