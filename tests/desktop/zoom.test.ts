// Zoom in the real program: the keys reach the page (the web view itself never
// zooms), and a text placed at 400 % is saved where it was shown.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { HELVETICA_ASCENT, wordsOf } from "../support/poppler";
import { insertTextAt, openPdf, saveAs, waitInPage } from "./actions";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop zoom tests skipped: ${skip}`);

describe.skipIf(!!skip)("zoom in the real program", () => {
  const dir = new FixtureDir();
  let app: App;
  let pdfPath = "";

  beforeAll(async () => {
    pdfPath = dir.write("form.pdf", await makePdf(2));
    app = await launchApp({ testHost: true });
    await openPdf(app, pdfPath);
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  const zoomText = () => app.eval<string>("return document.getElementById('zoom-input').value");
  const devicePixels = () =>
    app.eval<number[]>(
      "return [window.devicePixelRatio, document.documentElement.clientWidth, document.getElementById('open-btn').getBoundingClientRect().width]",
    );

  it("zooms by the keys to 400 %, and a text placed there is saved where it was shown", async () => {
    const view = await devicePixels();
    await app.focusWindow();
    // Ctrl+= until 400 % (from fit width, about 123 %: 125, 150, 175, 200, 250, 300, 400).
    for (let i = 0; i < 10 && (await zoomText()) !== "400%"; i++) {
      const before = await zoomText();
      await app.key("ctrl+equal");
      await app.eval(
        waitInPage(`document.getElementById('zoom-input').value !== ${JSON.stringify(before)}`),
      );
    }
    expect(await zoomText()).toBe("400%");
    // The pages zoomed, not the web view.
    expect(await devicePixels()).toEqual(view);
    const width = await app.eval<number>(
      "return document.querySelector('.page').getBoundingClientRect().width",
    );
    expect(width).toBeCloseTo(612 * 4 * (96 / 72), 0);
    await app.key("ctrl+minus");
    await app.eval(waitInPage("document.getElementById('zoom-input').value === '300%'"));
    await app.key("ctrl+plus");
    await app.eval(waitInPage("document.getElementById('zoom-input').value === '400%'"));

    // The point 100 pt, 150 pt of page 1 in the middle of the view.
    const scale = 4 * (96 / 72);
    await app.eval(
      `const vp = document.getElementById('viewport'); const p = document.querySelector('.page'); ` +
        `vp.scrollLeft = p.offsetLeft + ${100 * scale} - vp.clientWidth / 2; ` +
        `vp.scrollTop = p.offsetTop + ${150 * scale} - vp.clientHeight / 2; ` +
        `await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true`,
    );
    await insertTextAt(app, 100 * scale, 150 * scale, ["Zoomed"]);
    // Where the item is, in points, as its style places it.
    const placed = await app.eval<{ left: number; top: number; size: number }>(
      `const el = [...document.querySelectorAll('.annotation.text')].pop(); ` +
        `const pt = (v) => Number(/\\* (.+)px\\)$/.exec(v)[1]); ` +
        `return { left: pt(el.style.left), top: pt(el.style.top), size: pt(el.style.fontSize) };`,
    );
    expect(placed.left).toBeCloseTo(100, 0);
    expect(placed.top).toBeCloseTo(150, 0);

    const out = dir.file("zoomed.pdf");
    expect((await saveAs(app, out)).notice).toMatch(/^Saved to/);
    const word = wordsOf(out).find((w) => w.text === "Zoomed")!;
    expect(Math.abs(word.xMin - placed.left)).toBeLessThan(0.5);
    const baseline = placed.top + 0.9 * placed.size;
    expect(Math.abs(word.yMin + HELVETICA_ASCENT * placed.size - baseline)).toBeLessThan(0.5);
  });
});
