// Placing by a click: after a signature or mark is chosen, the next press on
// a page says where it goes. Escape, or another document, cancels; the
// pointer shows a cross while a place is awaited.
import { pageScaleOf } from "../pageScale";
import type { Overlay } from "./overlay";
import type { PagePoint } from "./model/signaturePlace";

export class ClickPlacing {
  private waiting: ((at: PagePoint | null) => void) | null = null;
  private prompt = "";

  constructor(private readonly overlay: Overlay) {
    const { viewport } = overlay.ctx.els;
    // Captured before any item or gesture sees the press: a press on an item
    // places on the item's page too, and starts no move.
    viewport.addEventListener("pointerdown", (e) => this.onPress(e), { capture: true });
    window.addEventListener(
      "keydown",
      (e) => {
        if (e.key !== "Escape" || !this.waiting) return;
        e.preventDefault();
        e.stopPropagation();
        this.finish(null);
        overlay.ctx.status.show("Placing cancelled.");
      },
      { capture: true },
    );
    overlay.ctx.events.on("document-reset", () => this.finish(null));
  }

  get active(): boolean {
    return this.waiting !== null;
  }

  /** Waits for the press on a page that says where to place; null when
   * cancelled. `prompt` is shown until then (not for a notice's while: the
   * user may read it, or have it read, long after). A wait already open is
   * cancelled. */
  next(prompt: string): Promise<PagePoint | null> {
    this.finish(null);
    this.overlay.ctx.els.viewport.classList.add("placing");
    this.prompt = prompt;
    this.overlay.ctx.status.hold(prompt);
    return new Promise((resolve) => (this.waiting = resolve));
  }

  private finish(at: PagePoint | null): void {
    const waiting = this.waiting;
    if (!waiting) return;
    this.waiting = null;
    this.overlay.ctx.els.viewport.classList.remove("placing");
    this.overlay.ctx.status.hide(this.prompt);
    waiting(at);
  }

  private onPress(e: PointerEvent): void {
    if (!this.waiting || e.button !== 0) return;
    const target = e.target instanceof Element ? e.target : null;
    const wrapper = target?.closest(".page") ?? null;
    const pageIndex = wrapper
      ? this.overlay.pageSlots.findIndex((slot) => slot.layer.parentElement === wrapper)
      : -1;
    // A press beside the pages (the column's margin, a scroll bar) still waits.
    if (pageIndex < 0) return;
    e.preventDefault();
    e.stopPropagation();
    const layer = this.overlay.pageSlots[pageIndex]!.layer;
    const rect = layer.getBoundingClientRect();
    const scale = pageScaleOf(layer);
    this.finish({
      pageIndex,
      left: (e.clientX - rect.left) / scale,
      top: (e.clientY - rect.top) / scale,
    });
  }
}
