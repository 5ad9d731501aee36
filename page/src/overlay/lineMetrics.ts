// Where the web view puts a text item's baselines. The first baseline's depth
// depends on the metrics of whatever face the item's font family resolves to
// on this machine (and on the web view rounding them to whole pixels), so a
// save cannot know it from the font size alone: it is measured here, once per
// font size in pixels, on a hidden line laid out like an item's.

/** Depth of the first baseline below the item's top edge, and the distance
 * from one baseline to the next, in CSS px. */
export interface LineMetrics {
  firstBaseline: number;
  lineStep: number;
}

const measured = new Map<string, LineMetrics>();

/** A zero-size box that sits on the baseline of the line it is put in. */
function baselineMark(doc: Document): HTMLElement {
  const mark = doc.createElement("span");
  mark.style.cssText = "display:inline-block;width:0;height:0;margin:0;padding:0;border:0";
  return mark;
}

/** The line metrics of a text item shown at `fontSize` (a computed CSS
 * length, "19.6px"), measured on a hidden two-line probe built as a text
 * item is; null when nothing could be laid out (no layout engine). */
function measure(doc: Document, fontSize: string): LineMetrics | null {
  const probe = doc.createElement("div");
  probe.className = "annotation text";
  probe.setAttribute("aria-hidden", "true");
  probe.style.cssText = `visibility:hidden;left:0;top:0;font-size:${fontSize}`;
  const body = doc.createElement("div");
  body.className = "text-body";
  const first = baselineMark(doc);
  const second = baselineMark(doc);
  body.append(first, "x\n", second, "x");
  probe.append(body);
  doc.body.append(probe);
  try {
    const top = probe.getBoundingClientRect().top;
    const a = first.getBoundingClientRect().bottom - top;
    const b = second.getBoundingClientRect().bottom - top;
    if (!(b > a) || !Number.isFinite(a)) return null;
    return { firstBaseline: a, lineStep: b - a };
  } finally {
    probe.remove();
  }
}

/** The line metrics of the text item `el` as the screen lays it out now, CSS
 * px; null where they cannot be measured. */
export function lineMetricsOf(el: HTMLElement): LineMetrics | null {
  const view = el.ownerDocument.defaultView;
  if (!view || !el.isConnected) return null;
  const fontSize = view.getComputedStyle(el).fontSize;
  let metrics = measured.get(fontSize);
  if (!metrics) {
    const m = measure(el.ownerDocument, fontSize);
    if (!m) return null;
    metrics = m;
    measured.set(fontSize, metrics);
  }
  return metrics;
}
