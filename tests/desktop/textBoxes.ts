// Where text items' words stand, on the screen and in a saved file, in the
// same units (PDF points from the page's top-left corner of an unturned page),
// so a test can hold one against the other.
import { PDFDict, PDFDocument, PDFName, PDFNumber, PDFArray } from "pdf-lib";
import { readFileSync } from "node:fs";
import { type App } from "./driver";
import { type Word, HELVETICA_ASCENT, HELVETICA_DESCENT, wordsOf } from "../support/poppler";

/** A word's advance box and the baseline of its line, in points. */
export interface WordBox {
  text: string;
  left: number;
  right: number;
  baseline: number;
}

/** One text item as the screen lays it out. */
export interface ShownItem {
  text: string;
  /** Font size in points. */
  size: number;
  /** The item's box, in pixels of the page as shown (from its top-left corner). */
  box: { x: number; y: number; width: number; height: number };
  words: WordBox[];
}

/** The page script that measures every text item of page `pageIndex`: each
 * word's box is that of a span around it; the first line's baseline is where
 * a zero-size inline block put before the text sits (the web view's own
 * baseline, whatever face draws the line), and the next lines' follow at the
 * line height. Both are removed again at once. */
const measureScript = (pageIndex: number, pageWidthPt: number) => `
  const layer = document.querySelectorAll('.page .layer')[${pageIndex}];
  const lr = layer.getBoundingClientRect();
  const pt = ${pageWidthPt} / lr.width;
  const items = [];
  // In the order the items were made (the markup keeps reading order).
  const made = [...layer.querySelectorAll('.annotation.text')].sort(
    (a, b) => Number(a.dataset.itemId) - Number(b.dataset.itemId));
  for (const el of made) {
    // The text is typed into the item's editor.
    const body = el.querySelector('.text-body') || el;
    body.normalize();
    const node = [...body.childNodes].find((n) => n.nodeType === Node.TEXT_NODE);
    const text = node.data.replace(/\\n$/, '');
    const mark = document.createElement('span');
    mark.style.cssText = 'display:inline-block;width:0;height:0;margin:0;padding:0';
    body.insertBefore(mark, node);
    const first = mark.getBoundingClientRect().bottom;
    mark.remove();
    const eb = el.getBoundingClientRect();
    const lineHeight = parseFloat(getComputedStyle(el).lineHeight);
    // A Range's rectangles inside a run of text are widened to whole pixels;
    // an element's box is not. Each word is wrapped in a span of its own
    // (words end at spaces, where shaping breaks anyway), measured, and the
    // text put back as it was.
    const found = [...node.data.matchAll(/[^\\s]+|\\n/g)];
    let line = 0;
    const lines = found.map((m) => (m[0] === '\\n' ? (line++, -1) : line));
    const spans = [];
    for (let i = found.length - 1; i >= 0; i--) {
      if (lines[i] < 0) continue;
      const r = document.createRange();
      r.setStart(node, found[i].index);
      r.setEnd(node, found[i].index + found[i][0].length);
      const span = document.createElement('span');
      r.surroundContents(span);
      spans.unshift({ span, text: found[i][0], line: lines[i] });
    }
    const words = spans.map(({ span, text, line }) => {
      const b = span.getBoundingClientRect();
      return { text, left: (b.left - lr.left) * pt, right: (b.right - lr.left) * pt,
        baseline: (first + line * lineHeight - lr.top) * pt };
    });
    for (const { span } of spans) span.replaceWith(...span.childNodes);
    body.normalize();
    items.push({ text, size: parseFloat(getComputedStyle(el).fontSize) * pt,
      box: { x: eb.left - lr.left, y: eb.top - lr.top, width: eb.width, height: eb.height }, words });
  }
  return items;`;

/** Every text item of an unturned page, as the screen shows it. */
export function shownItems(app: App, pageIndex: number, pageWidthPt: number): Promise<ShownItem[]> {
  return app.eval<ShownItem[]>(measureScript(pageIndex, pageWidthPt));
}

/** A face's ascent and descent (fractions of the size) as poppler takes them
 * from a font descriptor: absolute values below 3, 0.95 and -0.35 otherwise. */
function descriptorMetrics(desc: PDFDict): { ascent: number; descent: number } {
  const num = (key: string) => {
    const v = desc.lookup(PDFName.of(key));
    return v instanceof PDFNumber ? v.asNumber() / 1000 : 0;
  };
  const a = Math.abs(num("Ascent"));
  const d = -Math.abs(num("Descent"));
  return { ascent: a !== 0 && a < 3 ? a : 0.95, descent: d !== 0 && d > -3 ? d : -0.35 };
}

/** The ascent and descent of every font a saved document draws with (the
 * standard Helvetica by its built-in metrics). */
export async function fontMetricsOf(path: string): Promise<{ ascent: number; descent: number }[]> {
  const doc = await PDFDocument.load(readFileSync(path));
  const out = [{ ascent: HELVETICA_ASCENT, descent: -HELVETICA_DESCENT }];
  for (const [, obj] of doc.context.enumerateIndirectObjects()) {
    if (!(obj instanceof PDFDict)) continue;
    if (obj.lookup(PDFName.of("Subtype")) !== PDFName.of("Type0")) continue;
    const kids = obj.lookup(PDFName.of("DescendantFonts"), PDFArray);
    const cid = kids.lookup(0, PDFDict);
    out.push(descriptorMetrics(cid.lookup(PDFName.of("FontDescriptor"), PDFDict)));
  }
  return out;
}

/** Words of page `pageIndex` of a saved file with their baselines. poppler's
 * box runs from ascent·size above the baseline to descent·size below, with
 * the ascent and descent of the word's font: the font is the one whose
 * (ascent − descent)·size is the box's height. */
export function savedWords(
  words: Word[],
  metrics: { ascent: number; descent: number }[],
  size: number,
): WordBox[] {
  return words.map((w) => {
    const height = w.yMax - w.yMin;
    let best = metrics[0]!;
    for (const m of metrics) {
      if (
        Math.abs((m.ascent - m.descent) * size - height) <
        Math.abs((best.ascent - best.descent) * size - height)
      )
        best = m;
    }
    return { text: w.text, left: w.xMin, right: w.xMax, baseline: w.yMin + best.ascent * size };
  });
}

export { wordsOf };
