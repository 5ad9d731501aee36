// Saving documents that open but that the writer cannot take as they are: a
// failure on the original is tried once more from the host's repaired copy,
// and a copy whose pages could not be read is never written.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { makeMisshapenPagePdf, makePdf, makeProtectionLostPdf, LETTER } from "./fixtures";
import { insertText, openLoaded, saveThroughUi, settled, statusText } from "./actions";
import { wordsOf } from "../support/poppler";
import { LOADED } from "../support/notices";

const PLAIN = { encrypted: false, signed: false, changesForbidden: false };
const REPAIR_FAILED =
  /^Could not save: this PDF is damaged in a way Velloria cannot repair \(pdf-lib: .+\)\.$/;
const PROTECTION_DAMAGED =
  "Could not save: this PDF's protection is damaged, so Velloria cannot make a copy whose pages can be read. Nothing was written.";

/** The qpdf command line's rewrite of `bytes`, decrypted with `password` as far
 * as qpdf finds any encryption: what the host's repair makes of a document. */
function qpdfRewrite(bytes: Uint8Array, password: string): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), "velloria-repair-"));
  try {
    writeFileSync(join(dir, "in.pdf"), bytes);
    try {
      execFileSync("qpdf", [
        `--password=${password}`,
        "--decrypt",
        "--object-streams=disable",
        join(dir, "in.pdf"),
        join(dir, "out.pdf"),
      ]);
    } catch (e) {
      if ((e as { status?: number }).status !== 3) throw e; // 3: warnings only
    }
    return new Uint8Array(readFileSync(join(dir, "out.pdf")));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s?.close();
});
beforeEach(() => {
  s.host.calls = [];
  s.host.inspection = PLAIN;
  s.host.repair = undefined;
  s.host.saveAnswers = [];
});

const prepares = () => s.host.callsOf("pdf_prepare").length;
const writes = () => s.host.callsOf("write_file");

describe("a document the writer loads but cannot draw on", () => {
  const kinds = ["parent-array", "parent-dict", "resources-array"] as const;

  it.each(kinds)("(%s) saves from the host's repaired copy, asked for once", async (kind) => {
    await openLoaded(s, makeMisshapenPagePdf(kind), `/docs/${kind}.pdf`);
    await insertText(s.page, 0, 60, 60, ["Repaired"]);
    // The host's repair gives a well-formed page tree (its own tests show
    // qpdf's rebuild does for these files).
    const whole = await makePdf([LETTER]);
    s.host.repair = () => whole;
    s.host.saveAnswers = [`/out/${kind}.pdf`];
    expect(await saveThroughUi(s.page)).toBe(`Saved to ${kind}.pdf`);
    expect(prepares()).toBe(1);
    const words = wordsOf(s.host.files.get(`/out/${kind}.pdf`)!).map((w) => w.text);
    expect(words).toContain("Repaired");
  });

  it("says in plain words that it cannot be repaired when the repaired copy fails too, and writes nothing", async () => {
    const broken = makeMisshapenPagePdf("parent-dict");
    await openLoaded(s, broken, "/docs/hopeless.pdf");
    await insertText(s.page, 0, 60, 60, ["Lost"]);
    s.host.repair = () => broken;
    s.host.saveAnswers = ["/out/never.pdf"];
    expect(await saveThroughUi(s.page)).toMatch(REPAIR_FAILED);
    expect(prepares()).toBe(1);
    expect(writes()).toEqual([]);
    expect(s.host.callsOf("plugin:dialog|save")).toEqual([]);
  });

  it("names the library's failure after plain words when the host cannot repair it", async () => {
    await openLoaded(s, makeMisshapenPagePdf("resources-array"), "/docs/unrepaired.pdf");
    await insertText(s.page, 0, 60, 60, ["Lost"]);
    s.host.repair = () => {
      throw new Error("this PDF is damaged in a way Velloria cannot repair (qpdf: no pages found)");
    };
    s.host.saveAnswers = ["/out/never.pdf"];
    expect(await saveThroughUi(s.page)).toMatch(REPAIR_FAILED);
    expect(writes()).toEqual([]);
  });
});

describe("a protected document whose repair loses its protection", () => {
  it.each([
    { name: "a password", password: "test" },
    { name: "an empty user password", password: "" },
  ])("(opened with $name) is refused before anything is written", async ({ password }) => {
    const bytes = makeProtectionLostPdf(password);
    s.host.files.set("/docs/sealed.pdf", bytes);
    s.host.openAnswers.push("/docs/sealed.pdf");
    await s.page.click("#open-btn");
    if (password) {
      const field = s.page.locator("dialog[open] input[type=password]");
      await field.fill(password);
      await field.press("Enter");
    }
    await settled(s.page);
    expect(await statusText(s.page)).toBe(LOADED);
    await insertText(s.page, 0, 60, 60, ["Unreadable"]);
    // As the host sees it: qpdf rebuilds it without the encryption.
    s.host.inspection = { ...PLAIN, repaired: true };
    s.host.repair = qpdfRewrite;
    s.host.saveAnswers = ["/out/never.pdf"];
    expect(await saveThroughUi(s.page)).toBe(PROTECTION_DAMAGED);
    expect(writes()).toEqual([]);
    expect(s.host.callsOf("plugin:dialog|save")).toEqual([]);
  });
});
