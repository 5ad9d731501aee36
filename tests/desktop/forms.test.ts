// A text put over a form field whose widget paints a background, saved
// through the real program's native dialogs: the save asks what becomes of
// the form, and the word shows in poppler's rendering of the copy (before,
// the field's background hid it in every viewer).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  clearNotice,
  insertTextAt,
  openPdf,
  saveAs,
  waitInPage,
  waitNotice,
  waitPageDrawn,
} from "./actions";
import { answerFileDialog, answerQuestion, waitForQuestion } from "./dialogs";
import { type App, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir } from "./fixtures";
import { formContents, makeFormPdf } from "../support/formFixture";
import { qpdfCheck, renderPage, wordsOf } from "../support/poppler";
import { readFileSync } from "node:fs";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop form tests skipped: ${skip}`);

const FIELD = [100, 600, 400, 640] as const; // PDF units on a Letter page

describe.skipIf(!!skip)("a text over a form field, saved from the real program", () => {
  let app: App;
  const dir = new FixtureDir();

  beforeAll(async () => {
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("asks about the form, keeps it fillable, and the word shows over the field", async () => {
    const pdf = dir.write(
      "form.pdf",
      await makeFormPdf({
        width: 612,
        height: 792,
        widgets: [
          { name: "name", rect: [...FIELD], bg: [0.85, 0.9, 1] },
          { name: "other", rect: [100, 500, 400, 540], bg: [0.85, 0.9, 1] },
        ],
      }),
    );
    expect(await openPdf(app, pdf)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
    const scale = await app.eval<number>(
      "return document.querySelector('.page .layer').clientWidth / 612",
    );
    await insertTextAt(app, (FIELD[0] + 10) * scale, (792 - FIELD[3] + 8) * scale, ["Hello"]);
    await app.eval(waitInPage("document.fonts.status === 'loaded'"));

    const out = dir.file("form-filled.pdf");
    await clearNotice(app);
    await app.press(button("Save As…"));
    expect(await waitForQuestion(app, "This PDF has form fields.")).toEqual([
      "Keep the form fillable",
      "Flatten the form",
      "Cancel",
    ]);
    await answerQuestion(app, "Keep the form fillable");
    await answerFileDialog(app, out, "save");
    expect(await waitNotice(app, /^(Saved to .+|Could not save: [\s\S]*)$/)).toBe(
      "Saved to form-filled.pdf",
    );

    const saved = new Uint8Array(readFileSync(out));
    const hello = wordsOf(saved).find((w) => w.text === "Hello");
    expect(hello).toBeDefined();
    // The word's ink, as poppler draws the page with its annotations.
    const r = renderPage(saved, 1, ["-r", "72"]);
    let ink = 0;
    for (let y = Math.floor(hello!.yMin); y < Math.ceil(hello!.yMax); y++)
      for (let x = Math.floor(hello!.xMin); x < Math.ceil(hello!.xMax); x++) {
        const i = (y * r.width + x) * 3;
        if (r.data[i]! < 100 && r.data[i + 1]! < 100 && r.data[i + 2]! < 100) ink++;
      }
    expect(ink).toBeGreaterThan(20);
    expect(await formContents(saved)).toEqual({ annots: [["Widget:other"]], fields: ["other"] });
    expect(qpdfCheck(saved).code).toBe(0);
  });

  it("flattens the form when the save is told to", async () => {
    const out = dir.file("form-flat.pdf");
    expect((await saveAs(app, out, 60_000, false, "Flatten the form")).notice).toBe(
      "Saved to form-flat.pdf",
    );
    const saved = new Uint8Array(readFileSync(out));
    expect(await formContents(saved)).toEqual({ annots: [[]], fields: null });
    expect(wordsOf(saved).map((w) => w.text)).toContain("Hello");
    expect(qpdfCheck(saved).code).toBe(0);
  });
});
