// A user's whole path in the real program: open a document through the native
// dialog, add a two-line text and a picture, save through the native save
// dialog, read the saved file back with poppler; then insert text from the
// context menu. The page is read through the accessibility tree and the screen;
// the test host's script only reads what layout and the page's elements hold.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  type Box,
  addImageItem,
  addTextItem,
  itemText,
  openPdf,
  rectOf,
  saveAs,
  screenBox,
  screenOrigin,
  waitInPage,
  waitPageDrawn,
} from "./actions";
import { type App, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, PAGE_SQUARE_RGB, makePdf, makePng } from "./fixtures";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop editing tests skipped: ${skip}`);

interface Word {
  text: string;
  xMin: number;
  yMin: number;
  page: number;
}

/** Words of a PDF with their boxes, as poppler reads them. */
function pdfWords(path: string): Word[] {
  const html = execFileSync("pdftotext", ["-bbox", path, "-"], { encoding: "utf8" });
  const words: Word[] = [];
  let page = 0;
  for (const line of html.split("\n")) {
    if (line.includes("<page ")) page++;
    const m = /<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)<\/word>/.exec(line);
    if (m) words.push({ text: m[3], xMin: Number(m[1]), yMin: Number(m[2]), page });
  }
  return words;
}

describe.skipIf(!!skip)("filling in a document in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let pdfPath = "";
  let pngPath = "";

  beforeAll(async () => {
    pdfPath = dir.write("form.pdf", await makePdf(2));
    pngPath = dir.write("stamp.png", makePng(80, 40, [220, 20, 60]));
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("opens a document chosen in the native dialog and draws page 1", async () => {
    expect(await openPdf(app, pdfPath)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
    for (const name of ["+ Text", "+ Image", "Save As…"])
      await app.waitFor(button(name, { states: ["enabled"] }));
    await app.waitFor({ attrs: { id: "font-size" }, states: ["enabled"] });
    await app.waitFor({ attrs: { id: "text-color" }, states: ["enabled"] });
    await app.waitFor({ text_re: "^form\\.pdf$", states: ["showing"] });
    await app.waitGone(button("Open a PDF…", { states: ["showing"] }));

    const page = await screenBox(app, ".page");
    const shot = await app.screenshot("opened-page-1");
    // A drawn page is not a blank sheet: its heading and blue square are there.
    expect(shot.countColor(page, PAGE_SQUARE_RGB, 12)).toBeGreaterThan(1000);
    expect(shot.countInk({ ...page, height: page.height * 0.2 }, 120)).toBeGreaterThan(200);
  });

  it("adds a two-line text item and a picture on page 1", async () => {
    await addTextItem(app, ["Hello", "World"]);
    await app.eval(
      waitInPage(`document.querySelector('.annotation.text')?.innerText.includes('World')`),
    );
    // A typed line break is a newline of the text; the delete handle stays and is not text.
    expect(await itemText(app)).toEqual({ text: "Hello\nWorld", handles: 1, handleText: "×" });

    await addImageItem(app, pngPath);
    const text = await screenBox(app, ".annotation.text");
    const image = await screenBox(app, ".annotation.image img");
    const page = await screenBox(app, ".page");
    for (const b of [text, image]) {
      expect(b.x).toBeGreaterThanOrEqual(page.x);
      expect(b.y).toBeGreaterThanOrEqual(page.y);
      expect(b.y + b.height).toBeLessThanOrEqual(page.y + page.height);
    }
    const shot = await app.screenshot("items-on-page-1");
    expect(shot.countInk(text, 140)).toBeGreaterThan(30);
    expect(shot.countColor(image, [220, 20, 60], 12)).toBeGreaterThan(
      image.width * image.height * 0.8,
    );
  });

  it("saves through the native save dialog; poppler reads both lines one under the other", async () => {
    const out = dir.file("filled.pdf");
    expect(await saveAs(app, out)).toEqual({
      proposed: "form-completed.pdf",
      notice: "Saved to filled.pdf",
    });
    expect(existsSync(out)).toBe(true);

    const words = pdfWords(out).filter((w) => w.page === 1);
    const hello = words.find((w) => w.text === "Hello");
    const world = words.find((w) => w.text === "World");
    expect(hello && world).toBeTruthy();
    expect(world!.yMin).toBeGreaterThan(hello!.yMin + 5);
    expect(Math.abs(world!.xMin - hello!.xMin)).toBeLessThan(1);
    expect(words.some((w) => w.text.includes("×"))).toBe(false);
    const images = execFileSync("pdfimages", ["-list", out], { encoding: "utf8" })
      .trim()
      .split("\n")
      .slice(2);
    expect(images.map((l) => l.trim().split(/\s+/)[0])).toEqual(["1"]);
  });

  it("inserts a text item where page 1 was right-clicked", async () => {
    const origin = await screenOrigin(app);
    const layer = await app.eval<Box>(`return ${rectOf(".page .layer")}`);
    const at = { x: layer.x + 300, y: layer.y + 420 };
    await app.focusWindow();
    await app.click(at.x + origin.x, at.y + origin.y, 3);
    const menu = await app.waitFor(button("Insert text here", { states: ["showing"] }));
    await app.waitFor(button("Insert image here…", { states: ["showing"] }));
    expect(Math.abs(menu.extents!.x - (at.x + origin.x))).toBeLessThan(12);
    const shot = await app.screenshot("context-menu-on-page-1");
    const menuBox = await screenBox(app, "#context-menu");
    expect(shot.countColor(menuBox, "#ffffff", 2)).toBeGreaterThan(
      menuBox.width * menuBox.height * 0.5,
    );

    const before = await app.eval<number>(
      "return document.querySelectorAll('.annotation.text').length",
    );
    await app.press(button("Insert text here"));
    await app.eval(waitInPage(`document.querySelectorAll('.annotation.text').length > ${before}`));
    const item = await app.eval<{ left: number; top: number; page: number; editing: boolean }>(
      "const all = document.querySelectorAll('.annotation.text'); const el = all[all.length - 1]; " +
        "return { left: parseFloat(el.style.left), top: parseFloat(el.style.top), " +
        "page: [...document.querySelectorAll('.page')].indexOf(el.closest('.page')), editing: el.classList.contains('editing') };",
    );
    expect(item.page).toBe(0);
    expect(Math.abs(item.left - 300)).toBeLessThanOrEqual(1);
    expect(Math.abs(item.top - 420)).toBeLessThanOrEqual(1);
    expect(item.editing).toBe(true);
    await app.waitGone(button("Insert text here", { states: ["showing"] }));
  });

  it("ends with status 0 when its window is closed and leaves no process behind", async () => {
    const report = await app.close();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  });
});
