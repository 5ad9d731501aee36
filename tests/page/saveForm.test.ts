// Saving a document with form fields, in Chromium with the bridge double: the
// question about the form, and what each answer writes, read back with
// poppler and qpdf.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { makePdf, LETTER } from "./fixtures";
import { insertText, openLoaded, saveThroughUi, statusText } from "./actions";
import { formContents, makeFormPdf, type FormLayout } from "../support/formFixture";
import { qpdfCheck, renderPage, wordsOf, type Raster } from "../support/poppler";

const FORM: FormLayout = {
  width: 300,
  height: 200,
  widgets: [
    { name: "covered", rect: [50, 100, 250, 130], bg: [0.2, 0.4, 0.9] },
    { name: "free", rect: [50, 40, 250, 70], bg: [0.9, 0.8, 0.2], value: "Kept" },
  ],
  withOthers: true,
};

const QUESTION = {
  message: "This PDF has form fields.",
  buttons: ["Keep the form fillable", "Flatten the form", "Cancel"],
  default: 0,
  cancel: 2,
};

/** Pixels that differ by more than `tolerance` in some channel, outside `skip` (raster px). */
function differing(a: Raster, b: Raster, tolerance: number, skip: number[]): number {
  let n = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (x >= skip[0]! && x < skip[2]! && y >= skip[1]! && y < skip[3]!) continue;
      const i = (y * a.width + x) * 3;
      if ([0, 1, 2].some((c) => Math.abs(a.data[i + c]! - b.data[i + c]!) > tolerance)) n++;
    }
  }
  return n;
}

function inkIn(r: Raster, [x0, y0, x1, y1]: number[]): number {
  let n = 0;
  for (let y = y0!; y < y1!; y++) {
    for (let x = x0!; x < x1!; x++) {
      const i = (y * r.width + x) * 3;
      if (r.data[i]! < 90 && r.data[i + 1]! < 90 && r.data[i + 2]! < 90) n++;
    }
  }
  return n;
}

describe("saving a form", () => {
  let s: PageSession;
  let source: Uint8Array;
  /** Layer px per PDF unit on the form's page. */
  let scale = 1;
  beforeAll(async () => {
    s = await openPage();
    source = await makeFormPdf(FORM);
  });
  afterAll(async () => {
    await s.close();
  });
  beforeEach(async () => {
    s.host.calls = [];
    await openLoaded(s, source, "/docs/form.pdf");
    scale = await s.page.evaluate(
      (w) => document.querySelector<HTMLElement>("#pages .page .layer")!.clientWidth / w,
      FORM.width,
    );
    // The size control is in points.
    await s.page.fill("#font-size", "16");
    await s.page.locator("#text-color").fill("#000000");
    // Over the field "covered" (PDF y 100..130), near its left end.
    await insertText(s.page, 0, 60 * scale, 75 * scale, ["Hello"]);
  });

  const questions = () => s.host.callsOf("plugin:dialog|ask").map((c) => c.args);

  it("asks, and keeps the form fillable: only the covered field is drawn, beneath the text", async () => {
    s.host.askAnswers.push(0);
    s.host.saveAnswers.push("/out/kept.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to kept.pdf");
    expect(questions()).toEqual([expect.objectContaining(QUESTION)]);
    const saved = s.host.files.get("/out/kept.pdf")!;
    expect(await formContents(saved)).toEqual({
      annots: [["Widget:free", "Link", "Text"]],
      fields: ["free"],
    });
    expect(inkIn(renderPage(saved, 1, ["-r", "72"]), [60, 75, 100, 95])).toBeGreaterThan(30);
    expect(wordsOf(saved).map((w) => w.text)).toContain("Hello");
    expect(qpdfCheck(saved).code).toBe(0);
  });

  it("flattens the form when asked: no fields left, the page looks as the form did", async () => {
    s.host.askAnswers.push(1);
    s.host.saveAnswers.push("/out/flat.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to flat.pdf");
    const saved = s.host.files.get("/out/flat.pdf")!;
    expect(await formContents(saved)).toEqual({ annots: [["Link", "Text"]], fields: null });
    const before = renderPage(source, 1, ["-r", "72"]);
    const after = renderPage(saved, 1, ["-r", "72"]);
    // Everything but the text is as poppler drew the form with its fields.
    expect(differing(before, after, 8, [58, 73, 110, 97])).toBe(0);
    expect(inkIn(after, [60, 75, 100, 95])).toBeGreaterThan(30);
    expect(wordsOf(saved).map((w) => w.text)).toEqual(expect.arrayContaining(["Hello", "Kept"]));
    expect(qpdfCheck(saved).code).toBe(0);
  });

  it("writes nothing and says nothing when the question is cancelled", async () => {
    s.host.askAnswers.push(2);
    expect(await saveThroughUi(s.page)).toBe("");
    expect(s.host.callsOf("plugin:dialog|save")).toEqual([]);
    expect(s.host.callsOf("write_file")).toEqual([]);
    // The text is still unsaved work: saving again asks again.
    s.host.askAnswers.push(0);
    s.host.saveAnswers.push("/out/again.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to again.pdf");
    expect(questions()).toHaveLength(2);
  });
});

describe("saving a document without a form", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage();
  });
  afterAll(async () => {
    await s.close();
  });

  it("asks nothing about fields", async () => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/plain.pdf");
    await insertText(s.page, 0, 60, 60, ["Hello"]);
    s.host.saveAnswers.push("/out/plain.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to plain.pdf");
    expect(s.host.callsOf("plugin:dialog|ask")).toEqual([]);
    expect(await statusText(s.page)).toBe("Saved to plain.pdf");
  });
});
