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
    const root = svg("svg", { viewBox: `0 0 ${width} ${height}` });
    root.style.width = pageLength(p.width);
    root.style.height = pageLength(p.height);
    root.style.left = `calc(50% - ${pageLength(p.width / 2)})`;
    root.style.top = `calc(50% - ${pageLength(p.height / 2)})`;
    if (p.angle !== 0) root.style.transform = `rotate(${p.angle}deg)`;
    const [cx, cy, cw, ch] = plan.clip;
    const clip = svg("svg", {
      x: cx,
      y: height - cy - ch,
      width: Math.max(0, cw),
      height: Math.max(0, ch),
      viewBox: `${cx} ${height - cy - ch} ${Math.max(0, cw)} ${Math.max(0, ch)}`,
      overflow: "hidden",
    });
    for (const [y, h] of plan.highlights)
      clip.append(svg("rect", { x: 0, y: height - y - h, width, height: h, fill: HIGHLIGHT }));
    for (const line of plan.lines) {
      const text = svg("text", {
        x: line.x,
        y: height - line.baseline,
        "font-size": plan.size,
        fill: css(plan.color),
        direction: "ltr",
      });
      if (line.width > 0) {
        text.setAttribute("textLength", String(line.width));
        text.setAttribute("lengthAdjust", "spacingAndGlyphs");
      }
      text.style.fontFamily = family;
      text.style.whiteSpace = "pre";
      text.textContent = line.text;
      clip.append(text);
    }
    root.append(clip);
    const gone = old();
    if (gone) gone.replaceWith(root);
    else view.el.prepend(root);
    view.el.dataset.drawn = "true";
    view.el.dataset.size = String(plan.size);
    // The editor's caret and selection follow the drawn text.
    const editor = view.editor;
    if (!(editor instanceof HTMLSelectElement) && editor.getAttribute("type") !== "checkbox") {
      editor.style.fontFamily = family;
      editor.style.fontSize = pageLength(plan.size * u);
      editor.style.caretColor = css(plan.color);
      const r = view.record;
      const pad = (r.border + 2) * u;
      editor.style.paddingLeft = pageLength(pad);
      editor.style.paddingRight = pageLength(pad);
      editor.style.textAlign = r.align === 1 ? "center" : r.align === 2 ? "right" : "left";
      if (textBehaviour(r.flags, r.maxLen).comb) editor.style.letterSpacing = "0";
    }
  } catch (e) {
    console.error(`Could not draw the field “${view.record.name}”:`, e);
  }
}
