// A page too large for one canvas at a high zoom: drawn whole at a lower
// resolution, and the part in view drawn sharp over it, one device pixel per
// screen pixel, in its right place; given back when the page leaves the view
// or the zoom no longer needs it; the canvases' bytes within the budget.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openLoaded } from "./actions";
import { writeRawPdf } from "./fixtures";
import { openPage, type PageSession } from "./harness";

/** The drawn pages' budget: 192 MiB. */
const BUDGET = 192 * 2 ** 20;
/** CSS px per point at 100 %. */
const PX = 96 / 72;
/** Where the fixture's marks are: 2-pt black squares, page units from the top left. */
const MARKS = [
  { x: 100, y: 100 },
  { x: 306, y: 396 },
  { x: 500, y: 700 },
];

/** Two letter pages, each with the small black squares of MARKS. */
function markedPdf(): Uint8Array {
  const content = MARKS.map(({ x, y }) => `${x} ${792 - y - 2} 2 2 re f`).join(" ");
  return writeRawPdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
    `<< /Length ${content.length + 4} >>\nstream\n0 g ${content}\nendstream`,
  ]);
}

/** Page `index`'s canvases: the whole one's backing store, the sharp part's
 * (its box on screen and backing store) if it has one, whether that part
 * covers all of the page that is in view, and the bytes of every canvas. */
function canvases(page: Page, index: number) {
  return page.evaluate((i) => {
    const wrapper = document.querySelectorAll<HTMLElement>("#pages > .page")[i];
    const whole = wrapper.querySelector<HTMLCanvasElement>("canvas:not(.detail)")!;
    const details = wrapper.querySelectorAll<HTMLCanvasElement>("canvas.detail");
    const vp = document.getElementById("viewport")!;
    const v = vp.getBoundingClientRect();
    const p = wrapper.getBoundingClientRect();
    const seen = {
      left: Math.max(p.left, v.left + vp.clientLeft),
      top: Math.max(p.top, v.top + vp.clientTop),
      right: Math.min(p.right, v.left + vp.clientLeft + vp.clientWidth),
      bottom: Math.min(p.bottom, v.top + vp.clientTop + vp.clientHeight),
    };
    const d = details[0];
    const r = d?.getBoundingClientRect();
    const bytes = Array.from(document.querySelectorAll<HTMLCanvasElement>("#pages canvas")).reduce(
      (sum, c) => sum + c.width * c.height * 4,
      0,
    );
    return {
      whole: { width: whole.width, height: whole.height },
      count: details.length,
      detail: d
        ? {
            left: r.left - p.left,
            top: r.top - p.top,
            width: r.width,
            height: r.height,
            pixels: { width: d.width, height: d.height },
            covers:
              r.left <= seen.left + 0.5 &&
              r.top <= seen.top + 0.5 &&
              r.right >= seen.right - 0.5 &&
              r.bottom >= seen.bottom - 0.5,
          }
        : null,
      bytes,
    };
  }, index);
}

/** Waits until page `index` has a sharp part that covers what is in view. */
async function sharpInView(page: Page, index: number) {
  await page.waitForFunction((i) => {
    const wrapper = document.querySelectorAll<HTMLElement>("#pages > .page")[i];
    const d = wrapper.querySelector<HTMLCanvasElement>("canvas.detail");
    if (!d || d.width === 0) return false;
    const vp = document.getElementById("viewport")!;
    const v = vp.getBoundingClientRect();
    const p = wrapper.getBoundingClientRect();
    const r = d.getBoundingClientRect();
    return (
      r.left <= Math.max(p.left, v.left + vp.clientLeft) + 0.5 &&
      r.top <= Math.max(p.top, v.top + vp.clientTop) + 0.5 &&
      r.right >= Math.min(p.right, v.left + vp.clientLeft + vp.clientWidth) - 0.5 &&
      r.bottom >= Math.min(p.bottom, v.top + vp.clientTop + vp.clientHeight) - 0.5
    );
  }, index);
}

/** Scrolls so that page point (x, y) of page `index` is in the middle of the view. */
async function scrollTo(page: Page, index: number, x: number, y: number) {
  await page.evaluate(
    ([i, x, y]) => {
      const vp = document.getElementById("viewport")!;
      const wrapper = document.querySelectorAll<HTMLElement>("#pages > .page")[i];
      const scale = Number(wrapper.style.getPropertyValue("--scale"));
      vp.scrollLeft = wrapper.offsetLeft + x * scale - vp.clientWidth / 2;
      vp.scrollTop = wrapper.offsetTop + y * scale - vp.clientHeight / 2;
    },
    [index, x, y],
  );
}

/** The dark run across the row through the middle of mark `mark` in the
 * sharp part of page `index`: where it starts and how long it is, in the
 * canvas's pixels. */
function markInDetail(page: Page, index: number, mark: { x: number; y: number }) {
  return page.evaluate(
    ([i, mx, my]) => {
      const wrapper = document.querySelectorAll<HTMLElement>("#pages > .page")[i];
      const d = wrapper.querySelector<HTMLCanvasElement>("canvas.detail")!;
      const scale = Number(wrapper.style.getPropertyValue("--scale"));
      const p = wrapper.getBoundingClientRect();
      const r = d.getBoundingClientRect();
      const density = d.width / r.width; // canvas px per CSS px
      const row = Math.floor(((my + 1) * scale - (r.top - p.top)) * density);
      const from = Math.floor(((mx - 3) * scale - (r.left - p.left)) * density);
      const to = Math.ceil(((mx + 5) * scale - (r.left - p.left)) * density);
      const data = d.getContext("2d")!.getImageData(from, row, to - from, 1).data;
      let start = -1;
      let length = 0;
      for (let k = 0; k < to - from; k++) {
        if (data[4 * k + 3] > 128 && data[4 * k] < 64) {
          if (start < 0) start = from + k;
          length++;
        }
      }
      const expected = (mx * scale - (r.left - p.left)) * density;
      return { start, length, expected };
    },
    [index, mark.x, mark.y],
  );
}

describe.each([
  // Both pass the pixel limit for a letter page.
  { percent: 800, dpr: 1 },
  { percent: 400, dpr: 2 },
])("at $percent % on a $dpr× screen", ({ percent, dpr }) => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage({ deviceScaleFactor: dpr });
    await openLoaded(s, markedPdf());
    await s.page.fill("#zoom-input", String(percent));
    await s.page.press("#zoom-input", "Enter");
  });
  afterAll(async () => {
    await s.close();
  });
  const scale = (percent / 100) * PX;

  it("the part in view is drawn sharp over the page drawn whole at a lower resolution", async () => {
    for (const mark of MARKS) {
      await scrollTo(s.page, 0, mark.x, mark.y);
      await sharpInView(s.page, 0);
      const c = await canvases(s.page, 0);
      // The whole page is drawn below the screen's density…
      expect(c.whole.width * c.whole.height).toBeLessThanOrEqual(2 ** 24);
      expect(c.whole.width).toBeLessThan(612 * scale * dpr * 0.9);
      // …and one sharp part at one pixel per device pixel covers the view.
      expect(c.count).toBe(1);
      const d = c.detail!;
      expect(d.covers).toBe(true);
      expect(d.pixels.width / d.width).toBeCloseTo(dpr, 2);
      expect(d.pixels.height / d.height).toBeCloseTo(dpr, 2);
      expect(d.pixels.width * d.pixels.height).toBeLessThanOrEqual(2 ** 24);
      expect(c.bytes).toBeLessThanOrEqual(BUDGET);
      // The 2-pt square is drawn where it is on the page, at full size.
      const run = await markInDetail(s.page, 0, mark);
      expect(
        Math.abs(run.start - run.expected),
        `mark at ${mark.x}, ${mark.y}`,
      ).toBeLessThanOrEqual(1);
      expect(Math.abs(run.length - 2 * scale * dpr)).toBeLessThanOrEqual(1.5);
    }
  });

  it("a page out of view gives its sharp part back; the page in view gets one", async () => {
    await scrollTo(s.page, 1, 306, 396);
    await sharpInView(s.page, 1);
    expect((await canvases(s.page, 0)).count).toBe(0);
    const c = await canvases(s.page, 1);
    expect(c.count).toBe(1);
    expect(c.bytes).toBeLessThanOrEqual(BUDGET);
  });

  it("back at fit width the page is drawn whole at full density and the sharp part goes", async () => {
    await s.page.keyboard.press("Control+0");
    await s.page.waitForFunction(() => {
      const wrapper = document.querySelectorAll<HTMLElement>("#pages > .page")[1];
      const whole = wrapper.querySelector<HTMLCanvasElement>("canvas:not(.detail)")!;
      return whole.width === Math.floor(wrapper.getBoundingClientRect().width * devicePixelRatio);
    });
    expect((await canvases(s.page, 1)).count).toBe(0);
  });
});

describe("a page much larger than the view, not past the pixel limit", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage();
    await s.page.setViewportSize({ width: 1200, height: 850 });
    await openLoaded(s, markedPdf());
  });
  afterAll(async () => {
    await s.close();
  });

  /** Zooms to `percent` (the top of page 1 in view) and gives the canvases
   * put into the page and taken out of it, in order (a sharp part, or a whole
   * picture), until the page is drawn whole. */
  async function zoomTo(percent: number) {
    await s.page.evaluate(() => {
      const w = document.querySelector<HTMLElement>("#pages > .page")!;
      const log: string[] = [];
      (window as unknown as { canvasLog: string[] }).canvasLog = log;
      const kind = (n: Node) =>
        n instanceof HTMLCanvasElement ? (n.classList.contains("detail") ? "part" : "whole") : "";
      new MutationObserver((records) => {
        for (const r of records) {
          for (const n of Array.from(r.addedNodes)) if (kind(n)) log.push(`+${kind(n)}`);
          for (const n of Array.from(r.removedNodes)) if (kind(n)) log.push(`-${kind(n)}`);
        }
      }).observe(w, { childList: true });
    });
    await s.page.fill("#zoom-input", String(percent));
    await s.page.press("#zoom-input", "Enter");
    const scale = (percent / 100) * PX;
    await s.page.waitForFunction(
      (w) => document.querySelector<HTMLCanvasElement>("#pages > .page canvas")!.width === w,
      Math.floor(612 * scale + 1e-6),
    );
    return s.page.evaluate(() => (window as unknown as { canvasLog: string[] }).canvasLog);
  }

  /** Back at fit width, drawn there, so nothing is still being drawn. */
  async function atFitWidth() {
    await s.page.keyboard.press("Control+0");
    await s.page.waitForFunction(
      () => document.querySelector<HTMLCanvasElement>("#pages > .page canvas")!.width === 1000,
    );
  }

  it.each([300, 400])(
    "at %i percent the part in view is drawn first, then the whole page takes its place",
    async (percent) => {
      await atFitWidth();
      const log = await zoomTo(percent);
      expect(log[0]).toBe("+part");
      expect(log.indexOf("+whole")).toBeGreaterThan(0);
      expect(log.at(-1)).toBe("-part");
      const c = await canvases(s.page, 0);
      expect(c.count).toBe(0);
      expect(c.whole.width).toBe(Math.floor(612 * (percent / 100) * PX + 1e-6));
    },
  );

  it("at 125 % the page is drawn whole at once", async () => {
    await atFitWidth();
    const log = await zoomTo(125);
    expect(log).not.toContain("+part");
  });
});
