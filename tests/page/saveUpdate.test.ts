// "Save As…" as an incremental update, in Chromium with the bridge double: the
// page sends only the section to append (write_update), never the document;
// the questions a signed document asks say whether its signature survives.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { LETTER, makePdf } from "./fixtures";
import { insertText, openLoaded, saveThroughUi, settled } from "./actions";
import { qpdfCheck, wordsOf } from "../support/poppler";
import { updateBaseOf } from "../support/updateBase";
import { CERTIFIED_QUESTION, SIGNED_KEPT_QUESTION, SIGNED_QUESTION } from "../support/notices";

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
  s.host.failWith = () => undefined;
});

const PLAIN = { encrypted: false, signed: false, changesForbidden: false, certification: 0 };

/** Opens a fresh two-page document the host can continue, with one word on page 2. */
async function openWithWord(inspection: Record<string, unknown> = {}): Promise<Uint8Array> {
  const original = await makePdf([LETTER, LETTER]);
  await openLoaded(s, original, "/docs/update.pdf");
  s.host.inspection = { ...PLAIN, update: updateBaseOf(original), ...inspection };
  await insertText(s.page, 1, 80, 100, ["Appended"]);
  return original;
}

describe("a save as an update", () => {
  it("sends only the section, and the copy is the original followed by it", async () => {
    const original = await openWithWord();
    s.host.saveAnswers.push("/out/update.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to update.pdf");

    expect(s.host.callsOf("write_file")).toEqual([]);
    const [call] = s.host.callsOf("write_update");
    expect(call!.args).toMatchObject({ path: "/out/update.pdf" });
    // Only what is new (the record of the items included): none of the
    // original's bytes travel back.
    const sent = Buffer.from(call!.body!);
    expect(sent.includes(Buffer.from(original.subarray(0, 200)))).toBe(false);
    expect(sent.includes(Buffer.from("%PDF-"))).toBe(false);
    const copy = s.host.files.get("/out/update.pdf")!;
    expect(Buffer.from(copy.subarray(0, original.length)).equals(Buffer.from(original))).toBe(true);
    expect(qpdfCheck(copy).code).toBe(0);
    expect(
      wordsOf(copy)
        .filter((w) => w.text === "Appended")
        .map((w) => w.page),
    ).toEqual([1]); // page 2, counted from 0
  });

  it("is written whole when the host finds the appended copy unsound", async () => {
    await openWithWord();
    s.host.failWith = (call) =>
      call.command === "write_update"
        ? "the completed copy did not read back as a sound PDF; nothing was written"
        : undefined;
    s.host.saveAnswers.push("/out/whole.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to whole.pdf");
    const copy = s.host.files.get("/out/whole.pdf")!;
    expect(qpdfCheck(copy).code).toBe(0);
    expect(wordsOf(copy).some((w) => w.text === "Appended")).toBe(true);
  });

  it.each([
    {
      name: "signed, continued by an update",
      inspection: { signed: true },
      question: SIGNED_KEPT_QUESTION,
    },
    {
      name: "certified at level 2, its pages changed",
      inspection: { signed: true, certification: 2 },
      question: CERTIFIED_QUESTION,
    },
    {
      name: "signed, repaired by the host (written whole)",
      inspection: { signed: true, repaired: true },
      question: SIGNED_QUESTION,
    },
  ])("of a document $name asks in those words", async ({ inspection, question }) => {
    await openWithWord(inspection);
    s.host.saveAnswers.push("/out/signed.pdf");
    await s.page.click("#save-btn");
    const dialog = s.page.getByRole("alertdialog", { name: question });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Save Copy" }).click();
    await settled(s.page);
    expect(s.host.files.has("/out/signed.pdf")).toBe(true);
  });
});
