// The corpus sweep: every real-world PDF and picture through the real program
// under Xvfb, as a user would take it — open it in the native dialog, put a
// text and a picture on its first and last page through the page's context
// menu, save it through the native save dialog — and the saved file read back
// with poppler and qpdf. Each file must come to its expected outcome (saved
// and valid with the items where they were placed, or its exact error notice),
// within a bound: never a crash, a hang, a partial file or a false success.
// SWEEP=full runs every file; otherwise the short list runs.
import { existsSync, rmSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, closeDiscarding, openPdf, pressOpenPdf, saveAs } from "../desktop/actions";
import { answerFileDialog } from "../desktop/dialogs";
import { type App, button, desktopSkipReason, launchApp, repoRoot } from "../desktop/driver";
import { FixtureDir, makePdf, makePng } from "../desktop/fixtures";
import { ASKS_PASSWORD, EXPECTED, SHORT } from "./expected";
import { pageCount, picturesPerPage, qpdfCheck, wordsOf } from "../support/poppler";
import { type Placed, insertPictureAt, insertTextAt, pointsOnPage } from "./steps";

const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(repoRoot, "../shared/corpus");
const hasCorpus = existsSync(join(CORPUS, "MANIFEST.tsv"));
const skip = hasCorpus ? desktopSkipReason({ testHost: true }) : `no corpus at ${CORPUS}`;
if (skip) console.warn(`corpus sweep skipped: ${skip}`);

const FULL = process.env.SWEEP === "full";
const CHOSEN = process.env.SWEEP_FILES?.split(",").filter(Boolean);
const FILES = (CHOSEN ?? (FULL ? Object.keys(EXPECTED) : SHORT)).filter((f) =>
  existsSync(join(CORPUS, f)),
);
const STEP_LIMIT_MS = 240_000;

interface Row {
  file: string;
  opened: string;
  saved: string;
  notice: string;
  seconds: string;
  retried?: string;
}
const rows: Row[] = [];

/** The file's path to open, and the picture to place (the corpus picture rows
 * put themselves on a small generated document). */
function inputsFor(file: string, dir: FixtureDir, generated: string): { pdf: string; pic: string } {
  if (EXPECTED[file].picture) return { pdf: generated, pic: join(CORPUS, file) };
  return { pdf: join(CORPUS, file), pic: dir.file("stamp.png") };
}

async function withLimit<T>(what: string, ms: number, p: Promise<T>): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`hang: ${what} took over ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([p, limit]);
  } finally {
    clearTimeout(timer);
  }
}

describe.skipIf(!!skip)("corpus sweep through the real program", () => {
  let app: App | null = null;
  const dir = new FixtureDir();
  let generated = "";

  const alive = () => !!app && app.session.exitCode === null && app.session.signalCode === null;
  async function program(): Promise<App> {
    if (app && alive()) return app;
    if (app) await app.dispose();
    app = await launchApp({ testHost: true, exe: process.env.VELLORIA_EXE });
    return app;
  }

  beforeAll(async () => {
    generated = dir.write("two-pages.pdf", await makePdf(2));
    dir.write("stamp.png", makePng(60, 30, [220, 20, 60]));
  });
  afterAll(async () => {
    const head: Row = {
      file: "file",
      opened: "opened?",
      saved: "saved?",
      notice: "notice",
      seconds: "time s",
    };
    const w = (k: Exclude<keyof Row, "retried">) =>
      Math.max(...[head, ...rows].map((r) => r[k].length));
    const line = (r: Row) =>
      `${r.file.padEnd(w("file"))}  ${r.opened.padEnd(w("opened"))}  ${r.saved.padEnd(w("saved"))}  ${r.seconds.padStart(w("seconds"))}  ${r.notice}${r.retried ? ` (retried after: ${r.retried})` : ""}`;
    console.log(["", line(head), ...rows.map(line)].join("\n"));
    dir.remove();
    if (app) {
      // The web process and its helpers end with the window, after all those openings.
      // The last document may hold items whose save failed: closing asks first.
      const report = alive() ? await closeDiscarding(app) : null;
      if (report) {
        console.log(`window closed: exit ${report.code}, leftovers ${report.leftovers.length}`);
        expect(report.code).toBe(0);
        expect(report.leftovers).toEqual([]);
      }
      await app.dispose();
    }
  });

  it.each(FILES)("%s", async (file) => {
    const expected = EXPECTED[file];
    const started = Date.now();
    const row: Row = { file, opened: "no", saved: "no", notice: "", seconds: "" };
    rows.push(row);
    const out = dir.file(`out-${file.replace(/\.\w+$/, "")}.pdf`);
    const { pdf, pic } = inputsFor(file, dir, generated);
    // A step of the driver that fails (no reply from the accessibility bus on
    // a loaded machine) gets one more try in a fresh program; the table shows
    // it. A wrong outcome fails at once.
    for (let attempt = 1; ; attempt++) {
      try {
        await withLimit(file, STEP_LIMIT_MS, sweepOne());
        break;
      } catch (e) {
        const err = e as Error;
        const stderr = app ? app.stderrChunks.join("").slice(-2000) : "";
        if (app) await app.dispose();
        app = null;
        if (err.name === "AssertionError" || attempt === 2) {
          row.notice = row.notice || err.message.split("\n")[0];
          row.seconds = ((Date.now() - started) / 1000).toFixed(1);
          throw new Error(`${err.message}\n--- program stderr ---\n${stderr}`);
        }
        row.retried = err.message.split("\n")[0].slice(0, 80);
        row.opened = row.saved = "no";
        row.notice = "";
      }
    }
    row.seconds = ((Date.now() - started) / 1000).toFixed(1);

    async function sweepOne(): Promise<void> {
      rmSync(out, { force: true });
      const a = await program();
      if (expected.open === ASKS_PASSWORD) {
        // No password is known: the prompt must appear; its Cancel ends the opening.
        await pressOpenPdf(a, 120_000, { discardUnsaved: true });
        await answerFileDialog(a, pdf, "open");
        await a.press(button("Cancel"), 120_000);
        row.notice = ASKS_PASSWORD;
        return;
      }
      // The previous file's items stay unsaved where its save failed.
      const opened = await openPdf(a, pdf, 120_000, { discardUnsaved: true });
      row.notice = opened;
      if (expected.open !== "ok") {
        expect(opened).toBe(expected.open);
        return;
      }
      expect(opened).toBe(LOADED_NOTICE);
      row.opened = "yes";
      const pages = await a.eval<number>("return document.querySelectorAll('.page').length");
      const targets = pages > 1 ? [0, pages - 1] : [0];
      const placed: { word: string; at: Placed }[] = [];
      for (const index of targets) {
        const [textAt, picAt] = await pointsOnPage(a, index);
        const word = index === 0 ? "SWEEPFIRST" : "SWEEPLAST";
        await insertTextAt(a, textAt, word);
        placed.push({ word, at: textAt });
        const shown = await insertPictureAt(a, picAt, pic);
        expect(shown).toBe("shown");
      }
      const saved = await saveAs(a, out, 180_000, true);
      row.notice = saved.notice;
      if (expected.save !== "ok") {
        expect(saved.notice).toBe(expected.save);
        expect(existsSync(out)).toBe(false); // a failed save writes nothing
        return;
      }
      expect(saved.notice).toBe(`Saved to ${out.split("/").pop()}`);
      row.saved = "yes";
      await checkSaved(out, pages, placed, targets);
    }

    async function checkSaved(
      path: string,
      pages: number,
      placed: { word: string; at: Placed }[],
      targets: number[],
    ): Promise<void> {
      expect(statSync(path).size).toBeGreaterThan(0);
      expect(pageCount(path)).toBe(pages);
      const qpdf = qpdfCheck(path);
      expect(qpdf.code, qpdf.output.split("\n").slice(0, 4).join(" | ")).toBe(
        qpdf.code === 3 && expected.qpdfWarnings ? 3 : 0,
      );
      const found = wordsOf(path);
      for (const { word, at } of placed) {
        const w = found.find((x) => x.text === word);
        expect(w, `${word} in the saved text`).toBeTruthy();
        expect(w!.page).toBe(at.page);
        // Where the page is read in the orientation it was shown, the word
        // starts where its item was put (the item's padding and the glyph's
        // ascent put it a little right of and below the point).
        const sameShape =
          Math.abs(w!.pageWidth / w!.pageHeight - at.layerWidth / at.layerHeight) < 0.01;
        if (sameShape) {
          const fx = w!.xMin / w!.pageWidth - at.left / at.layerWidth;
          const fy = w!.yMin / w!.pageHeight - at.top / at.layerHeight;
          row.notice += ` [${word} Δx ${(fx * 100).toFixed(1)}% Δy ${(fy * 100).toFixed(1)}%]`;
          expect(Math.abs(fx)).toBeLessThan(0.03);
          expect(Math.abs(fy)).toBeLessThan(0.04);
        }
      }
      const source = EXPECTED[file].picture ? null : picturesPerPage(join(CORPUS, file));
      const after = picturesPerPage(path);
      expect(after).not.toBeNull();
      for (const index of targets) {
        const page = index + 1;
        expect(after!.get(page) ?? 0, `pictures on page ${page}`).toBeGreaterThanOrEqual(
          (source?.get(page) ?? 0) + 1,
        );
      }
    }
  });
});
