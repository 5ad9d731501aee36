import { describe, expect, it } from "vitest";
import {
  backingStore,
  byteBudget,
  CANVAS_BYTE_BUDGET,
  canvasBytes,
  MAX_CANVAS_PIXELS,
  pagesToRelease,
} from "../../page/src/view/model/canvasBudget";
import { touch, wantedPages } from "../../page/src/view/model/renderQueue";

const MiB = 2 ** 20;
/** CSS px per point at 100 %. */
const PX = 96 / 72;
const letter = { width: 612, height: 792 };

describe("a page's backing store", () => {
  // page, zoom %, device pixel ratio → width, height, reduced
  it.each([
    ["letter at fit width (1000 px)", letter, (1000 / 612 / PX) * 100, 1, 1000, 1294, false],
    ["letter at 100 %", letter, 100, 1, 816, 1056, false],
    ["letter at 400 %, one device px per CSS px", letter, 400, 1, 3264, 4224, false],
    ["letter at 400 % on a 2× screen: reduced", letter, 400, 2, 3600, 4659, true],
    ["letter at 800 %: reduced", letter, 800, 1, 3600, 4659, true],
    [
      "a landscape page at 800 % on a 2× screen",
      { width: 792, height: 612 },
      800,
      2,
      4659,
      3600,
      true,
    ],
    ["a long strip", { width: 100, height: 20000 }, 800, 1, 289, 57944, true],
  ])("%s", (_name, page, percent, dpr, width, height, reduced) => {
    const store = backingStore(page, (percent / 100) * PX * dpr);
    expect(store).toMatchObject({ width, height, reduced });
    expect(store.width * store.height).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    // The scale it is drawn at gives its size, proportions kept.
    expect(page.width * store.renderScale).toBeCloseTo(width, -0.5);
    expect(page.height * store.renderScale).toBeCloseTo(height, -0.5);
  });

  it("holds width × height × 4 bytes", () => {
    expect(canvasBytes({ width: 1000, height: 1294 })).toBe(5_176_000);
    expect(canvasBytes({ width: 0, height: 0 })).toBe(0);
  });
});

describe("which canvases to give back", () => {
  const sizes: Record<number, number> = { 0: 50, 1: 30, 2: 30, 3: 10, 4: 60 };
  const bytesOf = (page: number) => sizes[page] ?? 0;
  // drawn (least recent first), kept, budget, incoming → released
  it.each([
    ["within budget", [0, 1, 2], [2], 200, 0, []],
    ["oldest first, until the bytes fit", [0, 1, 2, 3], [3], 100, 0, [0]],
    ["room made for the canvas about to be drawn", [0, 1, 2, 3], [3], 100, 40, [0, 1]],
    ["one large canvas weighs as much as many small ones", [4, 3, 1], [1], 50, 0, [4]],
    ["never what the view wants", [0, 1, 2, 3], [0, 1], 40, 0, [2, 3]],
    ["wanted pages may exceed the budget", [0, 1, 2], [0, 1, 2], 10, 0, []],
  ])("%s", (_name, drawn, keep, budget, incoming, released) => {
    expect(pagesToRelease(drawn, bytesOf, new Set(keep), budget, incoming)).toEqual(released);
  });

  it("the budget is never below what the pages shown take", () => {
    expect(byteBudget([10 * MiB, 20 * MiB])).toBe(CANVAS_BYTE_BUDGET);
    expect(byteBudget([64 * MiB, 64 * MiB, 64 * MiB, 64 * MiB])).toBe(256 * MiB);
  });

  // zoom %, device pixel ratio → most bytes kept while walking down 206 letter pages
  it.each([
    { zoom: "50 %", percent: 50, dpr: 1 },
    { zoom: "fit width", percent: (1000 / 612 / PX) * 100, dpr: 1 },
    { zoom: "fit width", percent: (1000 / 612 / PX) * 100, dpr: 2 },
    { zoom: "400 %", percent: 400, dpr: 1 },
    { zoom: "400 %", percent: 400, dpr: 2 },
    { zoom: "800 %", percent: 800, dpr: 2 },
  ])(
    "at $zoom on a $dpr× screen, scrolling the whole document stays in budget",
    ({ percent, dpr }) => {
      const store = backingStore(letter, (percent / 100) * PX * dpr);
      const bytes = canvasBytes(store);
      let drawn: number[] = [];
      let most = 0;
      for (let top = 0; top < 206; top++) {
        const want = wantedPages({ first: top, last: top }, 206);
        const budget = byteBudget(want.map(() => bytes));
        for (const page of want.filter((p) => !drawn.includes(p))) {
          const kept = new Set(want);
          const gone = new Set(pagesToRelease(drawn, () => bytes, kept, budget, bytes));
          drawn = [...drawn.filter((p) => !gone.has(p)), page];
          most = Math.max(most, drawn.length * bytes);
        }
        drawn = touch(drawn, want);
        for (const p of want) expect(drawn).toContain(p);
      }
      // Three pages in view and ahead, 64 MiB at most each, may pass the base budget.
      expect(most).toBeLessThanOrEqual(Math.max(CANVAS_BYTE_BUDGET, 3 * bytes));
    },
  );
});
