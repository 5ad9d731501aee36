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
  closeDiscarding,
  itemText,
  openPdf,
  rectOf,
  saveAs,
  screenBox,
  screenOrigin,
  waitInPage,
  waitPageDrawn,
} from "./actions";
import { cancelFileDialog } from "./dialogs";
import { type App, button, byId, desktopSkipReason, launchApp } from "./driver";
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

  it("changes nothing when the open dialog is cancelled", async () => {
    await app.press(button("Open a PDF…"));
    await cancelFileDialog(app);
    // The dialog's answer has been dealt with once the open action has settled.
    await app.eval(waitInPage("!('busy' in document.body.dataset)") + "return true");
    // An empty notice is not in the accessibility tree at all.
    const [status] = await app.findAll(byId("status"));
    expect(status?.deepText ?? "").toBe("");
    await app.waitFor(button("Open a PDF…", { states: ["showing", "enabled"] }));
    for (const name of ["+ Text", "+ Image", "Save As…"])
      expect((await app.waitFor(button(name))).states).not.toContain("enabled");
    expect(await app.eval<number>("return document.querySelectorAll('.page').length")).toBe(0);
  });

  it("opens a document chosen in the native dialog and draws page 1", async () => {
    expect(await openPdf(app, pdfPath)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
    for (const name of ["+ Text", "+ Image", "Save As…"])
      await app.waitFor(button(name, { states: ["enabled"] }));
    await app.waitFor({ attrs: { id: "font-size" }, states: ["enabled"] });
    await app.waitFor({ attrs: { id: "text-color" }, states: ["enabled"] });

    await app.waitGone(button("Open a PDF…", { states: ["showing"] }));

    const page = await screenBox(app, ".page");
    // The file name is shown in the toolbar (the accessibility tree does not carry it).
    expect(await app.eval<string>("return document.getElementById('doc-name').textContent")).toBe(
      "form.pdf",
    );
    const name = await screenBox(app, "#doc-name");
    expect(name.width).toBeGreaterThan(20);
    // The screen can show the drawn page a frame before the toolbar's new state: wait for both.
    const shot = await app.screenshotWhen(
      "opened-page-1",
      (sh) => sh.countColor(page, PAGE_SQUARE_RGB, 12) > 1000 && sh.countInk(name, 160) > 30,
    );
    expect(shot.countInk(name, 160)).toBeGreaterThan(30);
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
    expect(await itemText(app)).toEqual({
      text: "Hello\nWorld",
      blocks: 0,
      handles: 1,
      handleText: "×",
    });

    // A press beside the item ends its editing; then a drag moves it by exactly the pointer's way.
    const page0 = await screenBox(app, ".page");
    await app.click(page0.x + page0.width - 80, page0.y + 400); // blank paper, inside the window
    await app.eval(
      waitInPage(`!document.querySelector('.annotation.text').classList.contains('editing')`),
    );
    const textStart = await screenBox(app, ".annotation.text");
    await app.drag(textStart.x + 10, textStart.y + textStart.height / 2, 30, 200);
    // The release reaches the page through the display server: read the
    // position once the page has had it (or after 5 s, to show where it is).
    // Where it shows on its page, CSS px (its place is kept in points).
    const moved = await app.eval<number[]>(
      "const el = document.querySelector('.annotation.text'); " +
        "const at = () => { const r = el.getBoundingClientRect(); const l = el.parentElement.getBoundingClientRect(); " +
        "return [Math.round(r.left - l.left), Math.round(r.top - l.top)]; }; " +
        "for (const end = Date.now() + 5000; Date.now() < end && at().join() !== '70,240'; ) await new Promise((r) => setTimeout(r, 50)); return at();",
    );
    expect(moved).toEqual([70, 240]);

    await addImageItem(app, pngPath);
    const text = await screenBox(app, ".annotation.text");
    const image = await screenBox(app, ".annotation.image img");
    const page = await screenBox(app, ".page");
    for (const b of [text, image]) {
      expect(b.x).toBeGreaterThanOrEqual(page.x);
      expect(b.y).toBeGreaterThanOrEqual(page.y);
      expect(b.y + b.height).toBeLessThanOrEqual(page.y + page.height);
    }
    const shot = await app.screenshotWhen(
      "items-on-page-1",
      (sh) =>
        sh.countColor(image, [220, 20, 60], 12) > image.width * image.height * 0.8 &&
        sh.countColor(text, "#111111", 60) > 30,
    );
    // The text shows in its own colour (dark), apart from the picture.
    expect(shot.countColor(text, "#111111", 60)).toBeGreaterThan(30);
    expect(shot.countColor(text, [220, 20, 60], 12)).toBe(0);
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
    const menuBox = await screenBox(app, "#context-menu");
    const shot = await app.screenshotWhen(
      "context-menu-on-page-1",
      (sh) => sh.countColor(menuBox, "#ffffff", 2) > menuBox.width * menuBox.height * 0.5,
    );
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
        "const r = el.getBoundingClientRect(); const l = el.parentElement.getBoundingClientRect(); " +
        "return { left: r.left - l.left, top: r.top - l.top, " +
        "page: [...document.querySelectorAll('.page')].indexOf(el.closest('.page')), editing: el.classList.contains('editing') };",
    );
    expect(item.page).toBe(0);
    expect(Math.abs(item.left - 300)).toBeLessThanOrEqual(1);
    expect(Math.abs(item.top - 420)).toBeLessThanOrEqual(1);
    expect(item.editing).toBe(true);
    await app.waitGone(button("Insert text here", { states: ["showing"] }));

    // Its delete handle removes it; the other items stay.
    const handle = await screenBox(app, ".annotation.text .handle.delete", before);
    await app.click(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await app.eval(
      waitInPage(`document.querySelectorAll('.annotation.text').length === ${before}`),
    );
    expect(await app.eval<number>("return document.querySelectorAll('.annotation').length")).toBe(
      before + 1,
    );
  });

  it("a paste of rich text from another program is plain text in the item", async () => {
    await addTextItem(app, []); // "Type here" selected
    await app.withClipboard(
      "one\ntwo",
      async () => {
        await app.key("ctrl+v");
        await app.eval(
          waitInPage(
            "[...document.querySelectorAll('.annotation.text .text-body')].some((el) => el.textContent.includes('two'))",
          ),
        );
      },
      20_000,
      "<meta charset='utf-8'><b>one</b><div>two</div>",
    );
    expect(await itemText(app)).toEqual({
      text: "one\ntwo",
      blocks: 0,
      handles: 1,
      handleText: "×",
    });
  });

  it("ends with status 0 when its window is closed and leaves no process behind", async () => {
    // The item inserted and deleted after the save is unsaved work: closing asks first.
    const report = await closeDiscarding(app);
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  });
});
