// What lies beneath each annotation of a drawn page, kept as the page is
// drawn: pdf.js draws a page's own content first and its annotations after
// it, so the canvas holds the content alone at the first annotation. The parts
// of it under the annotations' rectangles are copied then into one small
// canvas. A widget the fields layer starts drawing itself (the user typed into
// it) is hidden by putting its part back: what drawing the page again without
// that widget would show, without drawing the page again. An annotation that
// touches another keeps no part (putting it back would hide some of the
// other): hiding it draws the page again.
import { OPS, Util, type PDFPageProxy, type RenderTask } from "./pdfjs";

type Matrix = [number, number, number, number, number, number];
type RenderParameters = Parameters<PDFPageProxy["render"]>[0];

/** A rectangle of whole canvas pixels. */
interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

interface Under {
  /** The parts, side by side (none when no annotation lies on the canvas). */
  atlas: HTMLCanvasElement | null;
  /** Where each annotation's part is on the page's canvas, and in the atlas. */
  parts: Map<string, { on: Box; at: { x: number; y: number } }>;
  /** Annotations drawn on the canvas whose part cannot be put back. */
  blocked: Set<string>;
  /** The drawing ended and every annotation it drew is known. */
  settled: boolean;
}

/** What pdf.js keeps of a page's operators while drawing it. */
interface OperatorList {
  fnArray: number[];
  argsArray: unknown[][];
}

const kept = new WeakMap<HTMLCanvasElement, Under>();

/** A part's margin, in canvas pixels: a shape's edge blends into the pixel
 * beside it. */
const MARGIN = 1;

/** The annotations drawn from operator `from` on: their ids and rectangles
 * on a canvas of `width` × `height` that `m` maps the page onto. */
function annotations(list: OperatorList, from: number, m: Matrix, width: number, height: number) {
  const found: { id: string; box: Box | null }[] = [];
  for (let i = from; i < list.fnArray.length; i++) {
    if (list.fnArray[i] !== OPS.beginAnnotation) continue;
    const [id, rect] = list.argsArray[i] as [string, number[] | null];
    if (!rect) continue;
    const bounds = [Infinity, Infinity, -Infinity, -Infinity];
    Util.axialAlignedBoundingBox([rect[0]!, rect[1]!, rect[2]!, rect[3]!], m, bounds);
    const x0 = Math.max(0, Math.floor(bounds[0]!) - MARGIN);
    const y0 = Math.max(0, Math.floor(bounds[1]!) - MARGIN);
    const x1 = Math.min(width, Math.ceil(bounds[2]!) + MARGIN);
    const y1 = Math.min(height, Math.ceil(bounds[3]!) + MARGIN);
    found.push({ id, box: x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null });
  }
  return found;
}

const meets = (a: Box, b: Box) =>
  a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** Copies the parts of `canvas` under the annotations into one atlas, rows of
 * parts no wider than the canvas; none when they would hold more pixels than
 * the canvas itself (a page covered in annotations is drawn again instead). */
function takeUnder(
  canvas: HTMLCanvasElement,
  list: OperatorList,
  first: number,
  m: Matrix,
): Under | null {
  const found = annotations(list, first, m, canvas.width, canvas.height);
  const parts: Under["parts"] = new Map();
  let x = 0;
  let y = 0;
  let row = 0;
  let width = 0;
  let pixels = 0;
  for (const { id, box } of found) {
    if (!box) continue;
    pixels += box.w * box.h;
    if (pixels > canvas.width * canvas.height) return null;
    if (x + box.w > canvas.width) {
      y += row;
      x = 0;
      row = 0;
    }
    parts.set(id, { on: box, at: { x, y } });
    x += box.w;
    row = Math.max(row, box.h);
    width = Math.max(width, x);
  }
  if (parts.size === 0) return { atlas: null, parts, blocked: new Set(), settled: false };
  const atlas = document.createElement("canvas");
  atlas.width = width;
  atlas.height = y + row;
  const c = atlas.getContext("2d");
  if (!c) return null;
  for (const { on, at } of parts.values())
    c.drawImage(canvas, on.x, on.y, on.w, on.h, at.x, at.y, on.w, on.h);
  return { atlas, parts, blocked: new Set(), settled: false };
}

/** Once the drawing ends: every annotation it drew is known; a part that
 * another annotation's rectangle touches, or that was never taken, is
 * blocked. */
function settle(
  under: Under,
  list: OperatorList,
  first: number,
  m: Matrix,
  canvas: HTMLCanvasElement,
) {
  const found = annotations(list, first, m, canvas.width, canvas.height);
  for (const { id, box } of found) {
    if (!box) continue;
    if (!under.parts.has(id)) under.blocked.add(id);
  }
  for (const a of found) {
    if (!a.box) continue;
    for (const b of found) {
      if (a === b || !b.box || !meets(a.box, b.box)) continue;
      under.blocked.add(a.id);
      break;
    }
  }
  for (const id of under.blocked) under.parts.delete(id);
  under.settled = true;
}

/** Starts `proxy.render(params)`, keeping what lies under each annotation
 * drawn on `params.canvas` for `hideDrawn`. */
export function renderKeepingUnder(
  proxy: PDFPageProxy,
  params: RenderParameters & { canvas: HTMLCanvasElement },
): RenderTask {
  const canvas = params.canvas;
  forgetUnder(canvas);
  const m = Util.transform(
    (params.transform as Matrix | undefined) ?? [1, 0, 0, 1, 0, 0],
    params.viewport.transform,
  ) as Matrix;
  let first = -1;
  let done = false;
  let under: Under | null = null;
  let list: OperatorList | null = null;
  const task: RenderTask = proxy.render({
    ...params,
    // Called before each operator runs. The canvas is read once the first
    // annotation has begun: pdf.js puts a page's transparency group onto the
    // canvas there.
    operationsFilter: (i: number) => {
      if (done) return true;
      list ??=
        (task as unknown as { _internalRenderTask?: { operatorList?: OperatorList } })
          ._internalRenderTask?.operatorList ?? null;
      if (!list) {
        done = true;
        return true;
      }
      if (first < 0) {
        if (list.fnArray[i] === OPS.beginAnnotation) first = i;
        return true;
      }
      if (i > first) {
        done = true;
        under = takeUnder(canvas, list, first, m);
      }
      return true;
    },
  });
  task.promise.then(
    () => {
      if (!under || !list) return;
      settle(under, list, first, m, canvas);
      kept.set(canvas, under);
    },
    () => {},
  );
  return task;
}

/** Lets go of what was kept for `canvas`. */
export function forgetUnder(canvas: HTMLCanvasElement): void {
  const under = kept.get(canvas);
  if (!under) return;
  if (under.atlas) {
    under.atlas.width = 0;
    under.atlas.height = 0;
  }
  kept.delete(canvas);
}

/** Whether annotations `ids` can be hidden on `canvas` without drawing it
 * again: the drawing ended, and each either drew nothing there or has its
 * part kept. */
function canHide(canvas: HTMLCanvasElement, ids: readonly string[]): boolean {
  const under = kept.get(canvas);
  return !!under && under.settled && ids.every((id) => !under.blocked.has(id));
}

/** Hides annotations `ids` on every canvas of `canvases` by putting back what
 * lies under them, all or none; false when one of them cannot be. */
export function hideDrawn(canvases: readonly HTMLCanvasElement[], ids: readonly string[]): boolean {
  if (!canvases.every((c) => canHide(c, ids))) return false;
  for (const canvas of canvases) {
    const under = kept.get(canvas)!;
    const c = canvas.getContext("2d");
    if (!c) return false;
    c.save();
    c.setTransform(1, 0, 0, 1, 0, 0);
    for (const id of ids) {
      const part = under.parts.get(id);
      if (!part || !under.atlas) continue;
      const { on, at } = part;
      c.clearRect(on.x, on.y, on.w, on.h);
      c.drawImage(under.atlas, at.x, at.y, on.w, on.h, on.x, on.y, on.w, on.h);
      // Hidden now, as if the drawing had left it out; showing it again
      // draws the page again.
      under.parts.delete(id);
    }
    c.restore();
  }
  return true;
}
