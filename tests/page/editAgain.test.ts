// Coming back to a completed copy, in Chromium with the bridge double: the
// copy's update carries the items, so "Edit Items" opens the original inside
// it with every item back, and a save from there is the original plus one
// update again (never a stack); "Open As Is" shows the copy as it is.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { LETTER, makePdf } from "./fixtures";
import { insertImage, insertText, openLoaded, openPdf, readItems, saveThroughUi } from "./actions";
import { makePng, png } from "./pictures";
import { qpdfCheck, wordsOf } from "../support/poppler";
import { readRecord } from "../support/editRecord";
import { updateBaseOf } from "../support/updateBase";
import { composeUpdate } from "../../page/src/output/compose";
import { buildForm } from "../unit/support/formFixture";
import { qpdfFields, qpdfText } from "../unit/support/formCheck";
import { findFace, HbFontHost } from "../unit/support/hbFontHost";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { EDIT_AGAIN_QUESTION, LOADED, RECORD_MISMATCH, editingAgain } from "../support/notices";

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s?.close();
});
afterEach(() => {
  s.host.inspection = undefined;
  s.host.saveAnswers = [];
  s.host.askAnswers = [];
});

const PLAIN = { encrypted: false, signed: false, changesForbidden: false, certification: 0 };

/** A two-page original saved as an update with a word and a picture. */
async function completedCopy(): Promise<{ original: Uint8Array; copy: Uint8Array }> {
  const original = await makePdf([LETTER, LETTER]);
  await openLoaded(s, original, "/docs/letter.pdf");
  s.host.inspection = { ...PLAIN, update: updateBaseOf(original) };
  await insertText(s.page, 1, 80, 100, ["Firstword"]);
  await insertImage(s.page, 0, 60, 60, png("stamp.png", makePng(40, 20, [20, 120, 200])));
  s.host.saveAnswers.push("/out/letter-completed.pdf");
  expect(await saveThroughUi(s.page)).toBe("Saved to letter-completed.pdf");
  return { original, copy: s.host.files.get("/out/letter-completed.pdf")! };
}

const askedQuestions = () => s.host.callsOf("plugin:dialog|ask").map((c) => String(c.args.message));

const startsWith = (bytes: Uint8Array, head: Uint8Array) =>
  Buffer.from(bytes.subarray(0, head.length)).equals(Buffer.from(head));

describe("a completed copy opened again", () => {
  it("with Edit Items shows the original with every item, and saves as the original plus one update", async () => {
    const { original, copy } = await completedCopy();
    const before = (await readItems(s.page)).map(({ kind, page, pt, text }) => ({
      kind,
      page,
      pt,
      text,
    }));
    s.host.calls = [];
    s.host.askAnswers.push(0);
    const notice = await openPdf(s, "/out/letter-completed.pdf", copy);
    expect(askedQuestions()).toEqual([EDIT_AGAIN_QUESTION]);
    expect(notice).toBe(editingAgain("letter-completed.pdf"));
    const after = (await readItems(s.page)).map(({ kind, page, pt, text }) => ({
      kind,
      page,
      pt,
      text,
    }));
    expect(after).toEqual(before);

    // Edited again: a second word, then saved; the copy is the original (not
    // the first copy) followed by one update holding both words.
    await insertText(s.page, 0, 200, 300, ["Secondword"]);
    s.host.inspection = { ...PLAIN, update: updateBaseOf(original) };
    s.host.saveAnswers.push("/out/again.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to again.pdf");
    const again = s.host.files.get("/out/again.pdf")!;
    expect(startsWith(again, original)).toBe(true);
    expect(startsWith(again, copy)).toBe(false);
    expect(qpdfCheck(again).code).toBe(0);
    const words = wordsOf(again).map((w) => w.text);
    expect(words.filter((w) => w === "Firstword")).toHaveLength(1);
    expect(words).toContain("Secondword");
    const record = readRecord(again)!;
    expect((record.record.original as { length: number }).length).toBe(original.length);
    expect(record.record.items).toHaveLength(3);
    expect(record.pictures).toHaveLength(1);
  });

  const helvetica =
    findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
  it.skipIf(!helvetica)("with Edit Items gives the fields their values again", async () => {
    const { bytes: original } = await buildForm({ needAppearances: true });
    const fonts = new HbFontHost([helvetica!]);
    const section = await composeUpdate(original, [], 1, updateBaseOf(original), {
      fonts,
      fields: [{ name: "name", value: "Kept value" }],
    });
    const copy = new Uint8Array(Buffer.concat([original, section]));
    s.host.fonts = fonts;
    s.host.askAnswers.push(0);
    expect(await openPdf(s, "/out/form-completed.pdf", copy)).toBe(
      editingAgain("form-completed.pdf"),
    );
    // Saved again with nothing else changed: the value travels from the record.
    s.host.inspection = { ...PLAIN, update: updateBaseOf(original) };
    s.host.saveAnswers.push("/out/form-again.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to form-again.pdf");
    const again = s.host.files.get("/out/form-again.pdf")!;
    expect(startsWith(again, original)).toBe(true);
    const dir = mkdtempSync(join(tmpdir(), "velloria-form-"));
    try {
      const path = join(dir, "again.pdf");
      writeFileSync(path, again);
      expect(qpdfText(qpdfFields(path).get("name")![0]!.value)).toBe("Kept value");
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("with Open As Is shows the copy as it is, without items", async () => {
    const { copy } = await completedCopy();
    s.host.calls = [];
    s.host.askAnswers.push(1);
    expect(await openPdf(s, "/out/letter-completed.pdf", copy)).toBe(LOADED);
    expect(askedQuestions()).toEqual([EDIT_AGAIN_QUESTION]);
    expect(await readItems(s.page)).toEqual([]);
    expect(s.host.callsOf("pdf_open_revision")).toEqual([]);
  });

  it("whose original part changed is shown as it is, with a notice and no question", async () => {
    const { copy } = await completedCopy();
    const changed = copy.slice();
    changed[10] ^= 0x01; // the header's binary comment: the pages read the same
    s.host.calls = [];
    expect(await openPdf(s, "/out/changed.pdf", changed)).toBe(RECORD_MISMATCH);
    expect(askedQuestions()).toEqual([]);
    expect(await readItems(s.page)).toEqual([]);
  });
});
