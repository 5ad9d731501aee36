// Text in many scripts, typed into text items of the real program as a user
// types it, saved through the native dialog and read back with poppler: the
// words come back, every added font is embedded as a subset, every word stands
// where the screen showed it (edges and baseline within 0.5 pt), and the ink
// of the saved page lies within 2 px of the screen's. A character no
// installed font draws stops the save with nothing written.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  insertTextAt,
  itemText,
  openPdf,
  saveAs,
  screenBox,
  waitInPage,
  waitPageDrawn,
  type Box,
} from "./actions";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { boxWhere, readScreenshot, type Pixels, type Shot } from "./screenshot";
import { fontMetricsOf, savedWords, shownItems, wordsOf, type ShownItem } from "./textBoxes";
import { fontsOf, qpdfCheck, renderPage } from "../support/poppler";
import { uncoveredCharacter } from "../support/fonts";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop script tests skipped: ${skip}`);

/** One item per script (lines of it), where it goes on the page (layer pixels). */
const FIXTURES: { script: string; lines: string[]; at: [number, number] }[] = [
  { script: "Polish", lines: ["Łukasz Żółć"], at: [420, 40] },
  { script: "Vietnamese", lines: ["Nguyễn Việt Tiếng"], at: [420, 90] },
  { script: "Greek and Cyrillic", lines: ["Καλημέρα κόσμε", "Съешь ещё"], at: [420, 140] },
  { script: "Chinese", lines: ["中文字体"], at: [420, 210] },
  { script: "Japanese", lines: ["日本語のかな"], at: [420, 260] },
  { script: "Korean", lines: ["한국어 글자"], at: [420, 310] },
  { script: "Arabic", lines: ["مرحبا بالعالم"], at: [420, 360] },
  { script: "Hebrew", lines: ["שלום עולם"], at: [420, 410] },
  { script: "Devanagari", lines: ["हिन्दी क्षत्रिय"], at: [420, 460] },
  { script: "Thai", lines: ["ภาษาไทย"], at: [700, 40] },
  { script: "symbols", lines: ["✓ ✗ ☐ → ₹"], at: [700, 90] },
  { script: "mixed direction", lines: ["Name: محمد 123"], at: [700, 140] },
];

/** A word as poppler's -bbox gives it, in typed order: a right-to-left word
 * comes in the order its letters stand on the page. */
function logical(word: string): string {
  const w = word.normalize("NFC");
  return /[\u0590-\u08ff]/.test(w) ? [...w].reverse().join("") : w;
}

/** Letter, in points. */
const PAGE_PT = { width: 612, height: 792 };

/** Pixels darker than this in any channel are ink. */
const INK = 140;

/** The box of the ink inside `area` of a screenshot or a rendered page. */
function inkBox(shot: Pixels, area: Box): Box | null {
  return boxWhere(shot, area, (p) => p.some((v) => v < INK));
}

/** The item's box grown by `m` pixels on every side (ink may overhang it). */
const grown = (b: Box, m: number): Box => ({
  x: b.x - m,
  y: b.y - m,
  width: b.width + 2 * m,
  height: b.height + 2 * m,
});

describe.skipIf(!!skip)("text in many scripts, saved from the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let shown: ShownItem[] = [];
  let screen: Shot;
  let page: Box;
  const out = dir.file("scripts-filled.pdf");

  beforeAll(async () => {
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("takes each script as typed, and shows it", async () => {
    const pdf = dir.write("scripts.pdf", await makePdf(1));
    expect(await openPdf(app, pdf)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
    for (const f of FIXTURES) {
      await insertTextAt(app, f.at[0], f.at[1], f.lines);
      expect((await itemText(app)).text, f.script).toBe(f.lines.join("\n"));
    }
    // A press on blank paper ends the editing: no outline or caret in the shots.
    page = await screenBox(app, ".page");
    await app.click(page.x + 950, page.y + 560);
    await app.eval(
      waitInPage(
        "!document.querySelector('.annotation.editing, .annotation.selected') && document.fonts.status === 'loaded'",
      ),
    );
    shown = await shownItems(app, 0, PAGE_PT.width);
    expect(shown.map((s) => s.text)).toEqual(FIXTURES.map((f) => f.lines.join("\n")));
    const boxes = shown.map((s) => grown(s.box, 6));
    screen = await app.screenshotWhen("scripts-on-page", (sh) =>
      boxes.every((b) => inkBox(sh, { ...b, x: b.x + page.x, y: b.y + page.y }) !== null),
    );
    expect(page.width).toBe(1000);
  });

  it("saves through the native dialog; poppler gives every word back", () => {
    return saveAs(app, out).then(({ notice }) => {
      expect(notice).toBe("Saved to scripts-filled.pdf");
      // pdftotext marks right-to-left runs with embedding controls; -bbox lists
      // their words as they stand, left to right.
      const text = execFileSync("pdftotext", [out, "-"], { encoding: "utf8" })
        .replace(/[\u202a-\u202e]/g, "")
        .normalize("NFC");
      const words = wordsOf(out).map((w) => logical(w.text));
      for (const f of FIXTURES)
        for (const line of f.lines)
          for (const word of line.split(" ")) {
            expect(text, f.script).toContain(word);
            expect(words, f.script).toContain(word);
          }
    });
  });

  it("embeds every added font as a subset with a ToUnicode map, in streams that decode", () => {
    const check = qpdfCheck(out);
    expect(check.code, check.output).toBe(0);
    const added = fontsOf(out).filter((f) => f.name !== "Helvetica");
    // Latin, CJK, Arabic or Hebrew, Devanagari and Thai come from faces of their own.
    expect(added.length).toBeGreaterThanOrEqual(5);
    expect(new Set(added.map((f) => f.name)).size).toBe(added.length);
    for (const f of added) {
      expect(f, f.name).toMatchObject({ embedded: true, subset: true, unicode: true });
      expect(f.type, f.name).toMatch(/^CID /);
      expect(f.name).toMatch(/^[A-Z]{6}\+/);
    }
  });

  it("puts every word's edges and baseline within 0.5 pt of the screen's, right to left as shown", async () => {
    const metrics = await fontMetricsOf(out);
    const size = shown[0]!.size;
    const saved = savedWords(
      wordsOf(out).filter((w) => w.page === 0),
      metrics,
      size,
    );
    const report: string[] = [];
    for (const item of shown) {
      for (const w of item.words) {
        const candidates = saved.filter((s) => logical(s.text) === w.text.normalize("NFC"));
        const match = candidates.sort(
          (a, b) => Math.abs(a.left - w.left) - Math.abs(b.left - w.left),
        )[0];
        if (!match) {
          report.push(`${w.text}: not in the saved words`);
          continue;
        }
        const d = {
          left: match.left - w.left,
          right: match.right - w.right,
          baseline: match.baseline - w.baseline,
        };
        if (Object.values(d).some((v) => Math.abs(v) > 0.5))
          report.push(
            `${w.text}: left ${d.left.toFixed(2)} right ${d.right.toFixed(2)} baseline ${d.baseline.toFixed(2)}`,
          );
      }
    }
    expect(report).toEqual([]);
    // Right-to-left runs stand in the screen's order, left to right (the
    // number after an Arabic word joins its run: "Name: 123 محمد" as shown).
    for (const item of shown.filter((s) => /[\u0590-\u08ff]/.test(s.text))) {
      const order = (ws: { text: string; left: number }[]) =>
        [...ws].sort((a, b) => a.left - b.left).map((w) => w.text);
      const inFile = saved
        .map((w) => ({ ...w, text: logical(w.text) }))
        .filter(
          (w) =>
            item.words.some((s) => s.text === w.text) &&
            Math.abs(w.baseline - item.words[0]!.baseline) < 1,
        );
      expect(order(inFile), item.text).toEqual(order(item.words));
    }
    const mixed = shown.find((s) => s.text.startsWith("Name:"))!;
    expect(mixed.words.sort((a, b) => a.left - b.left).map((w) => w.text)).toEqual([
      "Name:",
      "123",
      "محمد",
    ]);
  });

  it("draws the saved text's ink within 2 px of the screen's", () => {
    const rendered = renderPage(out, 1, ["-scale-to-x", "1000", "-scale-to-y", "-1"]);
    const savedShot = {
      width: rendered.width,
      height: rendered.height,
      pixel: (x: number, y: number) => {
        const i = (y * rendered.width + x) * 3;
        return [rendered.data[i]!, rendered.data[i + 1]!, rendered.data[i + 2]!];
      },
    } as unknown as Shot;
    const report: string[] = [];
    for (const item of shown) {
      const area = grown(item.box, 6);
      const onScreen = inkBox(screen, { ...area, x: area.x + page.x, y: area.y + page.y });
      const inFile = inkBox(savedShot, area);
      if (!onScreen || !inFile) {
        report.push(`${item.text}: no ink ${onScreen ? "in the file" : "on screen"}`);
        continue;
      }
      const d = [
        inFile.x - (onScreen.x - page.x),
        inFile.y - (onScreen.y - page.y),
        inFile.x + inFile.width - (onScreen.x + onScreen.width - page.x),
        inFile.y + inFile.height - (onScreen.y + onScreen.height - page.y),
      ];
      if (d.some((v) => Math.abs(v) > 2)) report.push(`${item.text}: ${d.join(" ")}`);
    }
    expect(report).toEqual([]);
  });

  it("refuses a character no installed font draws, writes nothing and keeps the items", async () => {
    const uncovered = uncoveredCharacter();
    if (!uncovered) {
      console.warn("every candidate character is covered by an installed font here");
      return;
    }
    await insertTextAt(app, 700, 190, [`Sign ${uncovered.char}`]);
    const before = await app.eval<string[]>(
      "return [...document.querySelectorAll('.annotation.text')].map((el) => el.textContent)",
    );
    const refused = dir.file("refused.pdf");
    expect((await saveAs(app, refused)).notice).toBe(uncovered.notice);
    expect(existsSync(refused)).toBe(false);
    expect(
      await app.eval<string[]>(
        "return [...document.querySelectorAll('.annotation.text')].map((el) => el.textContent)",
      ),
    ).toEqual(before);
  });
});
