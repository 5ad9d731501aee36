// The ways the user zooms the pages: Ctrl with plus, minus or 0, Ctrl with the
// mouse wheel (the point under the pointer stays put), and the toolbar's
// zoom group (out, the percentage box, in, "Fit width", "Fit page").
import { onHostEvent } from "../bridge";
import type { PageContext } from "../context";
import type { DocumentView } from "./render";
import { selectOnFocus } from "./selectOnFocus";
import { FIT_WIDTH, type ZoomMode } from "../core/zoomMode";
import {
  clampPercent,
  MAX_ZOOM_PERCENT,
  MENU_STEPS,
  MIN_ZOOM_PERCENT,
  percentText,
  typedPercent,
  wheelPercent,
  zoomInStep,
  zoomOutStep,
} from "./model/zoom";

export type ZoomKey = "in" | "out" | "fit-width";

/** What a key press asks of the zoom: Ctrl with "+" (also "=", Shift+"=" and
 * the keypad's plus), "-" (and the keypad's minus) or "0" (either row). */
export function zoomKeyOf(e: {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}): ZoomKey | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  if (e.key === "+" || e.key === "=" || e.code === "NumpadAdd") return "in";
  if (e.key === "-" || e.code === "NumpadSubtract") return "out";
  if (e.key === "0" || e.code === "Numpad0") return "fit-width";
  return null;
}

/** A name typed into the percentage box: "Fit width", "Fit page". */
function typedMode(text: string): ZoomMode | null {
  const words = text.trim().toLowerCase();
  if (words === "fit width") return FIT_WIDTH;
  if (words === "fit page") return { kind: "fit-page" };
  const percent = typedPercent(text);
  return percent === null ? null : { kind: "percent", percent };
}

export function bindZoomControls(ctx: PageContext, view: DocumentView): void {
  const { els } = ctx;
  els.zoomSteps.replaceChildren(
    ...["Fit width", "Fit page", ...MENU_STEPS.map((p) => `${p}%`)].map((value) => {
      const option = document.createElement("option");
      option.value = value;
      return option;
    }),
  );
  const percentNow = () => view.zoom().percent;
  const step = (direction: "in" | "out", anchor?: { x: number; y: number }) => {
    const now = percentNow();
    if (now === null) return;
    const percent = direction === "in" ? zoomInStep(now) : zoomOutStep(now);
    view.setZoom({ kind: "percent", percent }, anchor);
  };

  let typing = false;
  ctx.events.on("zoom-changed", ({ mode, percent }) => {
    const shown = percent !== null;
    els.zoomInput.disabled = !shown;
    els.fitWidthBtn.disabled = !shown;
    els.fitPageBtn.disabled = !shown;
    els.zoomOutBtn.disabled = !shown || percent <= MIN_ZOOM_PERCENT + 0.5;
    els.zoomInBtn.disabled = !shown || percent >= MAX_ZOOM_PERCENT - 0.5;
    // What the user is typing stays until it is committed or dropped.
    if (!typing || !shown) els.zoomInput.value = shown ? percentText(percent) : "";
    els.fitWidthBtn.setAttribute("aria-pressed", String(mode.kind === "fit-width"));
    els.fitPageBtn.setAttribute("aria-pressed", String(mode.kind === "fit-page"));
  });

  els.zoomOutBtn.addEventListener("click", () => step("out"));
  els.zoomInBtn.addEventListener("click", () => step("in"));
  els.fitWidthBtn.addEventListener("click", () => view.setZoom(FIT_WIDTH));
  els.fitPageBtn.addEventListener("click", () => view.setZoom({ kind: "fit-page" }));

  // The box takes a typed percentage or a name from its list; anything else
  // puts the zoom it shows back.
  const showZoom = () => {
    const percent = percentNow();
    els.zoomInput.value = percent === null ? "" : percentText(percent);
  };
  const applyTyped = () => {
    typing = false;
    const mode = typedMode(els.zoomInput.value);
    if (mode && percentNow() !== null) view.setZoom(mode);
    showZoom();
  };
  els.zoomInput.addEventListener("input", () => (typing = true));
  els.zoomInput.addEventListener("change", applyTyped);
  els.zoomInput.addEventListener("blur", () => {
    if (typing) applyTyped();
  });
  els.zoomInput.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      applyTyped();
      els.zoomInput.select();
    } else if (e.key === "Escape") {
      typing = false;
      showZoom();
      els.zoomInput.blur();
    }
  });
  selectOnFocus(els.zoomInput);

  window.addEventListener("keydown", (e) => {
    const key = zoomKeyOf(e);
    if (!key) return;
    // Never the web view's own zoom, which would scale the toolbar too.
    e.preventDefault();
    if (percentNow() === null) return;
    if (key === "fit-width") view.setZoom(FIT_WIDTH);
    else step(key);
  });

  els.viewport.addEventListener(
    "wheel",
    (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      const now = percentNow();
      if (now === null) return;
      const percent = wheelPercent(now, e);
      if (percent !== now)
        view.setZoom({ kind: "percent", percent }, { x: e.clientX, y: e.clientY });
    },
    { passive: false },
  );

  // A touchpad pinch, which the host takes from the web view: the zoom it
  // began at times its scale, the point between the fingers staying put.
  let pinchFrom: number | null = null;
  onHostEvent("pinch-zoomed", (detail) => {
    const pinch = asPinch(detail);
    if (!pinch) return;
    if (pinch.phase === "begin") pinchFrom = percentNow();
    if (pinchFrom === null) return;
    const percent = clampPercent(pinchFrom * pinch.scale);
    const frame = els.viewport.getBoundingClientRect();
    // The host's point is in the view's pixels: the window's CSS px at zoom 1.
    const inside =
      pinch.x >= frame.left &&
      pinch.x < frame.right &&
      pinch.y >= frame.top &&
      pinch.y < frame.bottom;
    const anchor = inside ? { x: pinch.x, y: pinch.y } : undefined;
    if (percent !== percentNow()) view.setZoom({ kind: "percent", percent }, anchor);
    if (pinch.phase === "end") pinchFrom = null;
  });
}

interface Pinch {
  phase: "begin" | "update" | "end";
  scale: number;
  x: number;
  y: number;
}

function asPinch(detail: unknown): Pinch | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { phase, scale, x, y } = detail as Record<string, unknown>;
  if (phase !== "begin" && phase !== "update" && phase !== "end") return null;
  if (![scale, x, y].every((n) => typeof n === "number" && Number.isFinite(n))) return null;
  if ((scale as number) <= 0) return null;
  return { phase, scale: scale as number, x: x as number, y: y as number };
}
