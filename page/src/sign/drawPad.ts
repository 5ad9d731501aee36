// The pad a signature is drawn on: one pointer at a time, each stroke shown
// as it is drawn (only the stroke under the pen is rewritten), smoothed by
// the same spline the saved file draws.
import {
  addPoint,
  INKS,
  svgPath,
  THICKNESSES,
  type Ink,
  type Point,
  type Thickness,
} from "./model/strokes";

const SVG = "http://www.w3.org/2000/svg";

export class DrawPad {
  readonly el: SVGSVGElement;
  readonly strokes: Point[][] = [];
  private readonly paths: SVGPathElement[] = [];
  private pointer: number | null = null;
  private thickness: Thickness = "medium";
  private ink: Ink = "black";

  /** `changed` runs after each stroke ends, and after Clear and Undo. */
  constructor(
    doc: Document,
    label: string,
    private readonly changed: () => void,
  ) {
    this.el = doc.createElementNS(SVG, "svg");
    this.el.classList.add("sign-pad");
    this.el.setAttribute("role", "img");
    this.el.setAttribute("aria-label", label);
    this.el.addEventListener("pointerdown", (e) => this.down(e));
    this.el.addEventListener("pointermove", (e) => this.move(e));
    this.el.addEventListener("pointerup", (e) => this.up(e));
    this.el.addEventListener("pointercancel", (e) => this.up(e));
    this.el.addEventListener("lostpointercapture", (e) => this.up(e));
  }

  get empty(): boolean {
    return this.strokes.length === 0;
  }

  get pen(): { thickness: Thickness; ink: Ink } {
    return { thickness: this.thickness, ink: this.ink };
  }

  setPen(thickness: Thickness, ink: Ink): void {
    this.thickness = thickness;
    this.ink = ink;
    for (const path of this.paths) this.style(path);
  }

  clear(): void {
    this.strokes.length = 0;
    for (const path of this.paths.splice(0)) path.remove();
    this.pointer = null;
    this.changed();
  }

  undoStroke(): void {
    if (this.pointer !== null) return;
    this.strokes.pop();
    this.paths.pop()?.remove();
    this.changed();
  }

  private style(path: SVGPathElement): void {
    path.setAttribute("stroke", INKS[this.ink]);
    path.setAttribute("stroke-width", String(THICKNESSES[this.thickness]));
  }

  private at(e: PointerEvent): Point {
    const box = this.el.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  }

  private down(e: PointerEvent): void {
    // A second finger or pen while one draws is ignored.
    if (this.pointer !== null || e.button !== 0) return;
    e.preventDefault();
    this.pointer = e.pointerId;
    try {
      this.el.setPointerCapture(e.pointerId);
    } catch {
      // A synthetic pointer cannot be captured; the stroke still works.
    }
    const stroke: Point[] = [];
    addPoint(stroke, this.at(e));
    const path = this.el.ownerDocument.createElementNS(SVG, "path");
    path.setAttribute("fill", "none");
    path.setAttribute("stroke-linecap", "round");
    path.setAttribute("stroke-linejoin", "round");
    this.style(path);
    path.setAttribute("d", svgPath([stroke]));
    this.el.append(path);
    this.strokes.push(stroke);
    this.paths.push(path);
  }

  private move(e: PointerEvent): void {
    if (e.pointerId !== this.pointer) return;
    const stroke = this.strokes[this.strokes.length - 1]!;
    // The points the browser merged between two frames, where it keeps them.
    const events = typeof e.getCoalescedEvents === "function" ? e.getCoalescedEvents() : [];
    let added = false;
    for (const each of events.length > 0 ? events : [e])
      added = addPoint(stroke, this.at(each)) || added;
    if (added) this.paths[this.paths.length - 1]!.setAttribute("d", svgPath([stroke]));
  }

  private up(e: PointerEvent): void {
    if (e.pointerId !== this.pointer) return;
    this.pointer = null;
    this.changed();
  }
}
