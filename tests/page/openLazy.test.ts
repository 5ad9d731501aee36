// Long documents: every page laid out at once, pictures drawn near the view
// and given back far from it; openings that replace one another.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, type PageSession } from "./harness";
import { LETTER, makeBrokenPagePdf, makePdf, makeSlowFirstPagePdf, makeTextPdf } from "./fixtures";
import { openPdf, settled } from "./actions";
import { LOADED } from "../support/notices";

let s: PageSession;
let long: Uint8Array;
beforeAll(async () => {
  s = await openPage();
  long = await makeTextPdf(300);
  // Keep every notice the page shows, in order.
  await s.page.evaluate(() => {
    const w = window as unknown as { notices: string[] };
    w.notices = [];
    const el = document.getElementById("status")!;
    new MutationObserver(() => w.notices.push(el.textContent ?? "")).observe(el, {
      childList: true,
    });
  });
});
afterAll(async () => {
  await s.close();
});

const notices = () =>
  s.page.evaluate(() => (window as unknown as { notices: string[] }).notices.splice(0));

/** Which pages hold a drawn picture, by canvas backing store and by signal,
 * and the bytes every canvas of the column holds (width × height × 4). */
function drawnPages(page: Page) {
  return page.evaluate(() => {
    const wrappers = Array.from(document.querySelectorAll<HTMLDivElement>("#pages > .page"));
    const live = wrappers.flatMap((w, i) =>
      (w.firstChild as HTMLCanvasElement).width > 0 ? [i] : [],
    );
    const signalled = wrappers.flatMap((w, i) => (w.dataset.rendered === "true" ? [i] : []));
    const bytes = Array.from(document.querySelectorAll<HTMLCanvasElement>("#pages canvas")).reduce(
      (sum, c) => sum + c.width * c.height * 4,
      0,
    );
    return { live, signalled, bytes };
  });
}

/** The drawn pages' budget: 192 MiB. */
const BUDGET = 192 * 2 ** 20;

async function scrollToPage(page: Page, index: number) {
  await page.evaluate((i) => {
    document.querySelectorAll("#pages > .page")[i].scrollIntoView({ block: "start" });
  }, index);
  await page.waitForFunction(
    (i) => document.querySelectorAll("#pages > .page")[i].getAttribute("data-rendered") === "true",
    index,
  );
}

describe("a 300-page document", () => {
  it("is laid out whole, with progress shown while it is", async () => {
    await notices();
    expect(await openPdf(s, "/docs/long.pdf", long)).toBe(LOADED);
    const seen = await notices();
    expect(seen.at(-1)).toBe(LOADED);
    const progress = seen.filter((t) => t.startsWith("Laying out pages… "));
    expect(progress.length).toBeGreaterThan(0);
    for (const t of progress) expect(t).toMatch(/^Laying out pages… \d+ \/ 300$/);

    const column = await s.page.evaluate(() => {
      const vp = document.getElementById("viewport")!;
      const wrappers = Array.from(document.querySelectorAll<HTMLDivElement>("#pages > .page"));
      return {
        count: wrappers.length,
        layers: wrappers.filter((w) => w.children[1]?.className === "layer").length,
        heights: [...new Set(wrappers.map((w) => w.getBoundingClientRect().height.toFixed(2)))],
        scrollHeight: vp.scrollHeight,
      };
    });
    expect(column.count).toBe(300);
    expect(column.layers).toBe(300);
    for (const h of column.heights) expect(Number(h)).toBeCloseTo((1000 * 792) / 612, 1);
    // Padding, 300 sheets and the 299 gaps between them: the scroll bar is right.
    expect(column.scrollHeight).toBeCloseTo(48 + 300 * ((1000 * 792) / 612) + 299 * 20, -1);
  });

  it("draws the pages that come into view and keeps their canvases within the budget", async () => {
    // Enough pages after page 150 to fill the budget (37 at fit width here).
    const walk = [0, 40, 41, 150, 299, 120, ...Array.from({ length: 40 }, (_, i) => 200 + i), 0];
    for (const index of walk) {
      await scrollToPage(s.page, index);
      const { live, signalled, bytes } = await drawnPages(s.page);
      expect(live).toContain(index);
      // Every signalled page holds its picture; at most one more is being drawn.
      expect(live).toEqual(expect.arrayContaining(signalled));
      expect(live.length - signalled.length).toBeLessThanOrEqual(1);
      expect(bytes).toBeLessThanOrEqual(BUDGET);
    }
    // Page 150 was given back once the view left it, and drawn again on return.
    const { live } = await drawnPages(s.page);
    expect(live).not.toContain(150);
    await scrollToPage(s.page, 150);
    expect((await drawnPages(s.page)).live).toContain(150);
  });
});

describe("pages far from the view", () => {
  /** Every page: marked far or not, its computed content-visibility, and how
   * far it lies from the view, in view heights (0 when in view). */
  const marks = () =>
    s.page.evaluate(() => {
      const vp = document.getElementById("viewport")!;
      const v = vp.getBoundingClientRect();
      return Array.from(document.querySelectorAll<HTMLDivElement>("#pages > .page")).map((w) => {
        const r = w.getBoundingClientRect();
        return {
          far: w.classList.contains("far"),
          skippable: getComputedStyle(w).contentVisibility === "auto",
          gap: Math.max(v.top - r.bottom, r.top - v.bottom, 0) / vp.clientHeight,
        };
      });
    });

  /** Pages in view or within a view's height of it unmarked (their items'
   * handles must not be clipped at the page's edge), the rest marked. */
  async function expectMarked(where: string) {
    const pages = await marks();
    let far = 0;
    for (const [i, p] of pages.entries()) {
      expect(p.far, `${where}: page ${i + 1}`).toBe(p.skippable);
      if (p.gap < 0.99) expect(p.far, `${where}: page ${i + 1} near the view`).toBe(false);
      if (p.gap > 1.01) expect(p.far, `${where}: page ${i + 1} away from the view`).toBe(true);
      if (p.far) far++;
    }
    expect(far, where).toBeGreaterThan(pages.length / 2);
  }

  it("are left to the engine to skip, those near it never, through scrolls and zoom steps", async () => {
    expect(await openPdf(s, "/docs/long.pdf", long)).toBe(LOADED);
    for (const index of [0, 150, 299, 40]) {
      await scrollToPage(s.page, index);
      await expectMarked(`at page ${index + 1}`);
    }
    const frame = () => s.page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    for (const key of ["Equal", "Equal", "Minus", "Minus", "Minus", "Minus", "Minus"]) {
      await s.page.keyboard.press(`Control+${key}`);
      await frame();
      await expectMarked(`after Control+${key}`);
    }
    await s.page.keyboard.press("Control+0");
  });
});

describe("at 400 %", () => {
  it("the drawn canvases' bytes stay within the budget while scrolling", async () => {
    expect(await openPdf(s, "/docs/long.pdf", long)).toBe(LOADED);
    await s.page.fill("#zoom-input", "400");
    await s.page.press("#zoom-input", "Enter");
    // One letter page is 3264 × 4224 px here (55 MB): the old count of ten
    // canvases would keep 550 MB.
    let most = 0;
    for (const index of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 60, 61, 62, 2, 1]) {
      await scrollToPage(s.page, index);
      const { live, bytes } = await drawnPages(s.page);
      expect(live).toContain(index);
      expect(bytes, `at page ${index + 1}`).toBeLessThanOrEqual(BUDGET);
      most = Math.max(most, live.length);
    }
    expect(most).toBeGreaterThan(1);
    await s.page.keyboard.press("Control+0");
  });
});

describe("a page that cannot be drawn", () => {
  it("keeps its blank sheet and one error notice; the others still draw", async () => {
    await notices();
    expect(await openPdf(s, "/docs/broken.pdf", makeBrokenPagePdf(6, 4))).toBe(LOADED);
    await s.page.evaluate(() => {
      document.querySelectorAll("#pages > .page")[3].scrollIntoView({ block: "start" });
    });
    await s.page.waitForFunction(
      () =>
        document.querySelectorAll("#pages > .page")[3].getAttribute("data-rendered") === "failed",
    );
    await scrollToPage(s.page, 5);
    await scrollToPage(s.page, 2);
    const seen = (await notices()).filter((t) => t !== LOADED && t !== "");
    expect(seen).toEqual([
      "Could not draw page 4: UnknownErrorException: Bad (uncompressed) XRef entry: 15R",
    ]);
    expect(await s.page.getAttribute("#status", "class")).toBe("status show error");
    const page4 = await s.page.evaluate(() => {
      const w = document.querySelectorAll("#pages > .page")[3] as HTMLDivElement;
      const c = w.firstChild as HTMLCanvasElement;
      return [c.width, c.height, w.getBoundingClientRect().height];
    });
    expect(page4[0]).toBe(0);
    expect(page4[1]).toBe(0);
    expect(page4[2]).toBeCloseTo((1000 * 792) / 612, 1);
  });
});

describe("a new opening", () => {
  it("discards the earlier document's pages and items; item ids keep counting", async () => {
    expect(await openPdf(s, "/docs/first.pdf", await makePdf([LETTER, LETTER, LETTER]))).toBe(
      LOADED,
    );
    await s.page.click("#add-text-btn");
    await s.page.click("#add-text-btn");
    const ids = () =>
      s.page.$$eval(".annotation", (els) => els.map((e) => (e as HTMLElement).dataset.itemId));
    const before = await ids();
    expect(before).toHaveLength(2);
    expect(await openPdf(s, "/docs/second.pdf", await makePdf([LETTER]))).toBe(LOADED);
    expect(await ids()).toEqual([]);
    expect(await s.page.$$eval("#pages > .page", (els) => els.length)).toBe(1);
    await s.page.click("#add-text-btn");
    const after = await ids();
    expect(after).toHaveLength(1);
    expect(Number(after[0])).toBeGreaterThan(Math.max(...before.map(Number)));
  });

  it("abandons an opening still under way: its pages never reach the column", async () => {
    await notices();
    s.host.files.set("/docs/slow.pdf", makeSlowFirstPagePdf(300));
    s.host.openAnswers.push("/docs/slow.pdf");
    const shown = await s.page.$$eval("#pages > .page", (els) => els.length);
    await s.page.evaluate(() => performance.clearMarks("velloria:loaded"));
    await s.page.click("#open-btn");
    // pdf.js has the document and its first page is being drawn when the next
    // opening starts; the document shown stays until then.
    await s.page.waitForFunction(() => performance.getEntriesByName("velloria:loaded").length > 0);
    expect(await s.page.$$eval("#pages > .page", (els) => els.length)).toBe(shown);
    expect(await openPdf(s, "/docs/short.pdf", await makePdf([LETTER, LETTER]))).toBe(LOADED);
    expect(await s.page.textContent("#doc-name")).toBe("short.pdf");
    // Both openings have settled: a stray continuation of the slow one would
    // have run by now.
    await settled(s.page);
    expect(await s.page.$$eval("#pages > .page", (els) => els.length)).toBe(2);
    const seen = (await notices()).filter((t) => t !== "" && !t.startsWith("Laying out"));
    expect(seen).toEqual([LOADED]);
  });
});
