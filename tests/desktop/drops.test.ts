// Files dropped onto the real program's window from a real GTK drag source, as
// from a file manager: a PDF opens; a PNG dropped onto a page is placed with
// its top-left corner at the drop point and saved where it was shown; links,
// text, other files and a picture dropped beside the pages change nothing.
// Files handed over while a dialog is open wait for it; opened and saved
// documents reach the desktop's recent files.
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  clearNotice,
  rectOf,
  saveAs,
  screenBox,
  screenOrigin,
  waitInPage,
  waitNotice,
  waitPageDrawn,
} from "./actions";
import { cancelFileDialog, waitForDialog } from "./dialogs";
import { type App, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf, makePng } from "./fixtures";
import { poll } from "./process";
import { boxOfColour, imagesOf, renderPage } from "../support/poppler";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop drop tests skipped: ${skip}`);

const GREEN: [number, number, number] = [40, 170, 70];
const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const LOADED = new RegExp(`^${escape(LOADED_NOTICE)}$`);
const docName = (app: App) =>
  app.eval<string>(`return document.getElementById("doc-name").textContent`);
const itemCount = (app: App) =>
  app.eval<number>(`return document.querySelectorAll(".annotation").length`);

describe.skipIf(!!skip)("files dropped onto the window", () => {
  const dir = new FixtureDir();
  const dataHome = dir.file("data");
  let app: App;
  let form = "";
  let saved = "";

  beforeAll(async () => {
    form = dir.write("dropped form.pdf", await makePdf(2));
    mkdirSync(dataHome, { recursive: true });
    // --unique: the test host takes a second start's files, as the program does.
    app = await launchApp({ testHost: true, args: ["--unique"], env: { XDG_DATA_HOME: dataHome } });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("opens a dropped PDF", async () => {
    await clearNotice(app);
    expect(await app.dropFile(form, 600, 450)).toMatch(/^DROPPED/);
    await waitNotice(app, LOADED);
    expect(await docName(app)).toBe("dropped form.pdf");
    await waitPageDrawn(app, 0);
  });

  it("places a PNG dropped onto a page at the drop point, and nothing else dropped changes anything", async () => {
    const href = await app.eval<string>("return location.href");
    await clearNotice(app);
    const png = dir.write("stamp.png", makePng(80, 40, GREEN));
    const page = await screenBox(app, ".page");
    const viewport = await screenBox(app, "#viewport");
    const nothing: [string, string[], number, number][] = [
      ["a link", ["--uri", "https://example.com/form.pdf"], 600, 450],
      ["plain text", ["--text", "some words"], 600, 450],
      ["a text file", [dir.write("notes.txt", "just some words\n")], 600, 450],
      ["a text file named .png", [dir.write("notes.png", "just some words\n")], 600, 450],
      // Beside the pages: the grey margin left of the first page.
      ["a picture beside the pages", [png], (viewport.x + page.x) / 2, page.y + 100],
    ];
    expect(page.x - viewport.x).toBeGreaterThan(20);
    for (const [, offer, x, y] of nothing) {
      expect(await app.dropOffer(offer, Math.round(x), Math.round(y))).toMatch(/^DROPPED/);
    }
    // Drops are taken in order: once the picture dropped last is placed, every
    // drop before it has had its turn.
    // Below the page's blue square, inside the window.
    const at = { x: Math.round(page.x + page.width / 2), y: Math.round(page.y + 560) };
    await app.dropFile(png, at.x, at.y);
    await app.eval(
      waitInPage("document.querySelector('.annotation.image')?.dataset.loaded === 'true'") +
        "return true",
    );
    expect(await itemCount(app)).toBe(1);
    expect(await app.eval<string>("return location.href")).toBe(href);
    expect(await docName(app)).toBe("dropped form.pdf");
    expect(await app.eval<string>("return document.getElementById('status').textContent")).toBe("");
    // Its top-left corner (not its centre) is where the pointer let go.
    const shown = await screenBox(app, ".annotation.image");
    expect(Math.abs(shown.x - at.x)).toBeLessThanOrEqual(1);
    expect(Math.abs(shown.y - at.y)).toBeLessThanOrEqual(1);
  });

  it("saves the dropped picture where it was shown", async () => {
    const origin = await screenOrigin(app);
    const page = await app.eval<{ x: number; y: number; width: number; height: number }>(
      `return ${rectOf(".page")}`,
    );
    const shown = await app.eval<{ x: number; y: number; width: number; height: number }>(
      `return ${rectOf(".annotation.image img")}`,
    );
    expect(origin).toBeTruthy();
    saved = dir.file("dropped form-completed.pdf");
    expect((await saveAs(app, saved)).notice).toBe("Saved to dropped form-completed.pdf");
    expect(imagesOf(saved).map((i) => [i.page, i.width, i.height])).toEqual([[1, 80, 40]]);
    // The saved page drawn as wide as the screen showed it: the picture's box
    // within 2 px of the screen's.
    const raster = renderPage(saved, 1, [
      "-scale-to-x",
      String(Math.round(page.width)),
      "-scale-to-y",
      "-1",
    ]);
    const box = boxOfColour(raster, GREEN, 12);
    expect(box).not.toBeNull();
    const got = [box!.x0, box!.y0, box!.x1 - box!.x0, box!.y1 - box!.y0];
    const want = [shown.x - page.x, shown.y - page.y, shown.width, shown.height];
    for (const [i, value] of got.entries())
      expect(Math.abs(value - want[i]!)).toBeLessThanOrEqual(2);
  });

  it("holds a file handed over while the open dialog is shown, then opens the last one", async () => {
    const first = dir.write("first.pdf", await makePdf(1));
    const second = dir.write("second.pdf", await makePdf(3));
    await app.eval(
      "window.__names = []; new MutationObserver(() => window.__names.push(document.getElementById('doc-name').textContent))" +
        ".observe(document.getElementById('doc-name'), { childList: true, characterData: true, subtree: true }); return true",
    );
    await clearNotice(app);
    await app.press(button("Open PDF…"));
    await waitForDialog(app);
    for (const file of [first, second]) {
      const again = await app.startAgain(["--unique", file]);
      expect([again.code, again.stderr]).toEqual([0, ""]);
    }
    await app.eval(waitInPage("'arrivalWaiting' in document.body.dataset") + "return true");
    expect(await docName(app)).toBe("dropped form.pdf");
    await cancelFileDialog(app);
    await waitNotice(app, LOADED);
    expect(await docName(app)).toBe("second.pdf");
    await app.eval(waitInPage("!('busy' in document.body.dataset)") + "return true");
    // The first never opened: the last hand-over won.
    expect(await app.eval<string[]>("return window.__names")).toEqual(["second.pdf"]);
  });

  it("lists the opened and the saved documents among the desktop's recent files", async () => {
    const list = `${dataHome}/recently-used.xbel`;
    const wanted = [form, saved, dir.file("second.pdf")].map((p) => pathToFileURL(p).href);
    const missing = await poll(
      async () => {
        if (!existsSync(list)) return null;
        const text = readFileSync(list, "utf8");
        const left = wanted.filter((uri) => !text.includes(`href="${uri}"`));
        return left.length === 0 ? left : null;
      },
      10_000,
      `${wanted.join(", ")} in ${list}`,
    );
    expect(missing).toEqual([]);
    // The never-opened first hand-over is not listed.
    expect(readFileSync(list, "utf8")).not.toContain(pathToFileURL(dir.file("first.pdf")).href);
  });
});
