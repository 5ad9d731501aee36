// Saving in the real program appends to the original: the copy begins with
// the original's bytes exactly (cmp -n), qpdf finds it sound, and an earlier
// signature stays valid (pdfsig).
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  addTextItem,
  clearNotice,
  openPdf,
  pressOpenPdf,
  saveAs,
  screenBox,
  waitNotice,
} from "./actions";
import { answerFileDialog, answerQuestion, waitForQuestion } from "./dialogs";
import { readRecord } from "../support/editRecord";
import { type App, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { EDIT_AGAIN_QUESTION, SIGNED_KEPT_QUESTION, editingAgain } from "../support/notices";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop incremental-save tests skipped: ${skip}`);

const CORPUS = process.env.VELLORIA_CORPUS ?? resolve(__dirname, "../../../shared/corpus");
const SIGNED = join(CORPUS, "signed_pkcs7_valid.pdf");

/** `cmp -n <size of original> original copy` succeeds. */
function beginsWith(copy: string, original: string): boolean {
  const size = readFileSync(original).length;
  return spawnSync("cmp", ["-n", String(size), original, copy]).status === 0;
}

const qpdfCheck = (path: string) => spawnSync("qpdf", ["--check", path]).status;
const text = (path: string) => execFileSync("pdftotext", [path, "-"], { encoding: "utf8" });

describe.skipIf(!!skip)("saving as an update in the real program", () => {
  let app: App;
  const dir = new FixtureDir();

  beforeAll(async () => {
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  /** Saves through the dialogs. */
  async function save(out: string): Promise<string> {
    await clearNotice(app);
    await app.press(button("Save As…"));
    await answerFileDialog(app, out, "save");
    return waitNotice(app, /^(Saved to|Could not save)/);
  }

  it("writes the original's bytes and then only the change", async () => {
    const source = dir.write("plain.pdf", await makePdf(2));
    expect(await openPdf(app, source)).toBe(LOADED_NOTICE);
    await addTextItem(app, ["appended"]);
    const out = dir.file("plain-completed.pdf");
    expect(await save(out)).toBe("Saved to plain-completed.pdf");
    expect(beginsWith(out, source)).toBe(true);
    expect(readFileSync(out).length - readFileSync(source).length).toBeLessThan(8 * 1024);
    expect(qpdfCheck(out)).toBe(0);
    expect(text(out)).toContain("appended");
  });

  it("reopens the completed copy with its items to edit, and saves again from the original", async () => {
    const source = dir.file("plain.pdf");
    const first = dir.file("plain-completed.pdf");
    await clearNotice(app);
    await pressOpenPdf(app);
    await answerFileDialog(app, first, "open");
    expect(await waitForQuestion(app, EDIT_AGAIN_QUESTION)).toEqual(["Edit Items", "Open As Is"]);
    await answerQuestion(app, "Edit Items");
    expect(await waitNotice(app, /^Editing the items/)).toBe(editingAgain("plain-completed.pdf"));
    expect(
      await app.eval<string>("return document.querySelector('.annotation.text').innerText"),
    ).toContain("appended");

    // The item moves as any item does.
    const item = await screenBox(app, ".annotation.text");
    await app.drag(item.x + 10, item.y + item.height / 2, 40, 120);
    await app.eval(
      "const el = document.querySelector('.annotation.text'); const start = el.style.top; " +
        "for (const end = Date.now() + 5000; Date.now() < end && el.style.top === start; ) await new Promise((r) => setTimeout(r, 50));",
    );
    const again = dir.file("plain-again.pdf");
    expect(await save(again)).toBe("Saved to plain-again.pdf");
    expect(beginsWith(again, source)).toBe(true);
    expect(beginsWith(again, first)).toBe(false);
    expect(qpdfCheck(again)).toBe(0);
    expect(text(again).match(/appended/g)).toHaveLength(1);
    const box = (path: string) =>
      (readRecord(readFileSync(path))!.record.items as { box: { left: number; top: number } }[])[0]!
        .box;
    expect(box(again).top).toBeGreaterThan(box(first).top + 50);
    expect(box(again).left).toBeGreaterThan(box(first).left + 15);
  });

  it.skipIf(!existsSync(SIGNED))("keeps a signed document's signature valid", async () => {
    expect(await openPdf(app, SIGNED)).toBe(LOADED_NOTICE);
    await addTextItem(app, ["signed too"]);
    const out = dir.file("signed-completed.pdf");
    // The page's questions, as they open.
    await app.eval(`window.__asked = [];
      new MutationObserver(() => {
        const open = document.querySelector("dialog[open]");
        if (open) window.__asked.push(open.textContent);
      }).observe(document.body, { subtree: true, childList: true, attributes: true });`);
    expect((await saveAs(app, out, 120_000, true)).notice).toBe("Saved to signed-completed.pdf");
    const asked = await app.eval<string[]>("return window.__asked");
    expect(asked.some((q) => q.includes(SIGNED_KEPT_QUESTION))).toBe(true);
    expect(beginsWith(out, SIGNED)).toBe(true);
    const report = spawnSync("pdfsig", [out], { encoding: "utf8" }).stdout;
    expect(report).toContain("Signature is Valid");
    expect(report).toContain("Not total document signed");
    expect(text(out)).toContain("signed too");
  });
});
