// Pages far from the view through zoom steps and window resizes: each is
// sized from the zoom like the pages near the view, so the column's length
// and every page's place stay right; an item on a far page stays on its spot
// and is saved there.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { A4, LANDSCAPE, LETTER, makePdf } from "./fixtures";
import { insertText, itemGeometry, openPdf, readItems, saveThroughUi } from "./actions";
import { LOADED } from "../support/notices";
import { boxOfColour, renderPage } from "../support/poppler";

/** CSS px per point at 100 %. */
const PX = 96 / 72;
/** Page shapes in turn: fit width and fit page give each its own scale. */
const SHAPES = [LETTER, A4, LANDSCAPE];
const COUNT = 120;
const GREEN = [0, 170, 85];

let s: PageSession;
let pdf: Uint8Array;
beforeAll(async () => {
  s = await openPage();
  await s.page.setViewportSize({ width: 1200, height: 850 });
  pdf = await makePdf(Array.from({ length: COUNT }, (_, i) => SHAPES[i % SHAPES.length]!));
});
afterAll(async () => {
  await s.close();
});

/** Every page's laid-out box, whether it is marked far, and the viewport's room. */
function pageBoxes() {
  return s.page.evaluate(() => {
    const vp = document.getElementById("viewport")!;
    const pages = Array.from(document.querySelectorAll<HTMLElement>("#pages > .page"));
    return {
      room: { width: vp.offsetWidth - 48, height: vp.clientHeight - 48 },
      pages: pages.map((w) => ({
        width: w.getBoundingClientRect().width,
        height: w.getBoundingClientRect().height,
        top: w.offsetTop,
        far: w.classList.contains("far"),
      })),
      scrollHeight: vp.scrollHeight,
    };
  });
}

type Mode = { percent: number } | "fit-width" | "fit-page";

/** Each page shown at its scale in `mode`, far or near; each the gap below
 * the one before it. */
async function expectSized(mode: Mode, where: string) {
  const { room, pages } = await pageBoxes();
  expect(pages).toHaveLength(COUNT);
  expect(pages.filter((p) => p.far).length, where).toBeGreaterThan(COUNT / 2);
  const clamp = (x: number) => Math.min(8 * PX, Math.max(0.25 * PX, x));
  for (const [i, p] of pages.entries()) {
    const shape = SHAPES[i % SHAPES.length]!;
    const scale =
      mode === "fit-width"
        ? clamp(Math.min(room.width, 1000) / shape.width)
        : mode === "fit-page"
          ? clamp(Math.min(room.width / shape.width, room.height / shape.height))
          : (mode.percent / 100) * PX;
    const what = `${where}: page ${i + 1}${p.far ? " (far)" : ""}`;
    expect(Math.abs(p.width - shape.width * scale), what).toBeLessThan(0.05);
    expect(Math.abs(p.height - shape.height * scale), what).toBeLessThan(0.05);
    if (i > 0) {
      const before = pages[i - 1]!;
      expect(Math.abs(p.top - (before.top + before.height + 20)), what).toBeLessThan(1.01);
    }
  }
}

const frame = () =>
  s.page.evaluate(
    () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))),
  );

async function typePercent(percent: number) {
  await s.page.fill("#zoom-input", String(percent));
  await s.page.press("#zoom-input", "Enter");
  await frame();
}

describe("pages far from the view", () => {
  it("are sized from the zoom like those near it, through steps, fit modes and resizes", async () => {
    expect(await openPdf(s, "/docs/shapes.pdf", pdf)).toBe(LOADED);
    await expectSized("fit-width", "at fit width");
    await s.page.keyboard.press("Control+Equal");
    await s.page.keyboard.press("Control+Equal");
    await frame();
    const percent = Number((await s.page.inputValue("#zoom-input")).replace("%", ""));
    await expectSized({ percent }, `after two steps (${percent} %)`);
    await typePercent(400);
    await expectSized({ percent: 400 }, "at 400 %");
    await s.page.click("#fit-page-btn");
    await frame();
    await expectSized("fit-page", "at fit page");
    await s.page.setViewportSize({ width: 900, height: 700 });
    await s.page.waitForFunction(
      () =>
        document.querySelector<HTMLElement>("#pages .page")!.getBoundingClientRect().height < 650,
    );
    await frame();
    await expectSized("fit-page", "at fit page, the window smaller");
    await s.page.keyboard.press("Control+0");
    await frame();
    await expectSized("fit-width", "back at fit width, the window smaller");
    await s.page.setViewportSize({ width: 1200, height: 850 });
    await s.page.waitForFunction(
      () =>
        document.querySelector<HTMLElement>("#pages .page")!.getBoundingClientRect().width === 1000,
    );
    await frame();
    await expectSized("fit-width", "at fit width, the window larger again");
  });

  it("keep their items on their spots, and those are saved there", async () => {
    expect(await openPdf(s, "/docs/items.pdf", pdf)).toBe(LOADED);
    await s.page.fill("#font-size", "20");
    await s.page.locator("#text-color").fill("#00aa55");
    const page = 90; // a Letter page
    const scale = 1000 / 612;
    await insertText(s.page, page, 100 * scale, 200 * scale, ["HHHH"]);
    await s.page.keyboard.press("Escape");
    const placed = (await readItems(s.page))[0]!;
    expect(placed.page).toBe(page);
    // The view at the first page, the item's page far from it, zoomed and
    // resized about, then back.
    await s.page.evaluate(() => (document.getElementById("viewport")!.scrollTop = 0));
    await frame();
    const far = () =>
      s.page.evaluate(
        (i) => document.querySelectorAll("#pages .page")[i]!.classList.contains("far"),
        page,
      );
    expect(await far()).toBe(true);
    await typePercent(250);
    await s.page.setViewportSize({ width: 1000, height: 700 });
    await frame();
    await s.page.keyboard.press("Control+Minus");
    await s.page.keyboard.press("Control+0");
    await s.page.setViewportSize({ width: 1200, height: 850 });
    await s.page.waitForFunction(
      () =>
        document.querySelector<HTMLElement>("#pages .page")!.getBoundingClientRect().width === 1000,
    );
    await frame();
    expect(await far()).toBe(true);
    // Kept in page units, and laid out there on its far page.
    const kept = (await readItems(s.page))[0]!;
    const shown = (await itemGeometry(s.page))[0]!;
    expect(shown.page).toBe(page);
    // A text's place and font size are in its style; its size is its text's.
    expect(kept.pt.left).toBeCloseTo(placed.pt.left, 6);
    expect(kept.pt.top).toBeCloseTo(placed.pt.top, 6);
    expect(kept.fontPt).toBeCloseTo(placed.fontPt, 6);
    expect(Math.abs(shown.pt.left - kept.pt.left)).toBeLessThan(0.05);
    expect(Math.abs(shown.pt.top - kept.pt.top)).toBeLessThan(0.05);

    s.host.saveAnswers.push("/out/far-item.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to far-item.pdf");
    const saved = s.host.files.get("/out/far-item.pdf")!;
    const K = 4;
    const r = renderPage(saved, page + 1, ["-r", String(72 * K)]);
    const ink = boxOfColour(r, GREEN, 60)!;
    // Helvetica's "H": ink from 79 to 643 of 722 units, cap height 718.
    const t = shown.pt;
    const size = t.fontPt;
    const baseline = t.top + t.baseline;
    const want = [
      t.left + 0.079 * size,
      baseline - 0.718 * size,
      t.left + (3 * 0.722 + 0.643) * size,
      baseline,
    ];
    [ink.x0, ink.y0, ink.x1, ink.y1].forEach((v, n) =>
      expect(Math.abs(v / K - want[n]!), `side ${n}`).toBeLessThan(0.5),
    );
  });
});
