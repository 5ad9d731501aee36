// Closing the window never drops unsaved work without a word: the program
// asks in a native question (read and answered here through the
// accessibility tree, as a screen reader user would), saves first when told
// to, and closes at once when nothing is unsaved. A page that does not answer
// cannot keep the window open: after a while the host asks by itself. The
// recovery journal follows each answer: kept while the work is, gone once it
// was saved or given up, so the next start offers nothing that was settled.
import { existsSync, mkdtempSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, addTextItem, itemText, openPdf, waitInPage } from "./actions";
import { answerFileDialog, answerQuestion, waitForQuestion } from "./dialogs";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makeDamagedPdf, makePdf } from "./fixtures";
import { poll } from "./process";
import { wordsOf } from "../support/poppler";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop closing tests skipped: ${skip}`);

const CLOSING = "Save changes to “lease.pdf” before closing?";
const HOST_QUESTION = "Close without saving?";
// Large enough that qpdf's repair of it lasts well beyond a close question.
const DAMAGED_MB = 12;

describe.skipIf(!!skip)("closing the window", () => {
  const dir = new FixtureDir();
  let pdf = "";
  let app: App | undefined;
  let state = "";
  /** The recovery journals in the program's state folder. */
  const journals = () => {
    const folder = join(state, "velloria");
    return existsSync(folder) ? readdirSync(folder).filter((n) => n.endsWith(".journal")) : [];
  };
  const journalWritten = () =>
    poll(() => (journals().length === 1 ? true : null), 10_000, "the journal of the typed text");

  beforeAll(async () => {
    pdf = dir.write("lease.pdf", await makePdf(1));
  });
  afterEach(async () => {
    await app?.dispose();
    app = undefined;
  });
  afterAll(() => dir.remove());

  /** The test host with lease.pdf open and, when `text` is given, a text item typed on it. */
  async function started(text?: string): Promise<App> {
    state = mkdtempSync(join(tmpdir(), "velloria-close-state-"));
    app = await launchApp({ testHost: true, env: { XDG_STATE_HOME: state } });
    expect(await openPdf(app, pdf)).toBe(LOADED_NOTICE);
    if (text) {
      await addTextItem(app, [text]);
      await app.eval(
        waitInPage(
          `document.querySelector('.annotation.text')?.innerText.includes(${JSON.stringify(text)}) && ` +
            `!document.getElementById('doc-modified').hidden`,
        ),
      );
    }
    return app;
  }

  const itemTexts = async (a: App) => {
    const count = await a.eval<number>(
      "return document.querySelectorAll('.annotation.text').length",
    );
    const texts: string[] = [];
    for (let i = 0; i < count; i++) texts.push((await itemText(a, i)).text);
    return texts;
  };

  it("closes at once, asking nothing, when nothing is unsaved", async () => {
    const a = await started();
    await a.requestClose();
    const report = await a.waitExit();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
    expect(journals()).toEqual([]);
  });

  it("asks about an unsaved item; Cancel keeps the program and the item; Save As… saves, then closes", async () => {
    const a = await started("Unsaved");
    await journalWritten();
    await a.requestClose();
    expect(await waitForQuestion(a, CLOSING)).toEqual([
      "Save As…",
      "Close Without Saving",
      "Cancel",
    ]);
    await answerQuestion(a, "Cancel");
    expect(a.running()).toBe(true);
    expect(await itemTexts(a)).toEqual(["Unsaved"]);
    expect(journals()).toHaveLength(1);

    await a.requestClose();
    await waitForQuestion(a, CLOSING);
    await answerQuestion(a, "Save As…");
    const out = dir.file("lease-signed.pdf");
    await answerFileDialog(a, out, "save");
    const report = await a.waitExit();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
    expect(existsSync(out)).toBe(true);
    expect(wordsOf(out).map((w) => w.text)).toContain("Unsaved");
    // Saved: the next start has nothing to offer.
    expect(journals()).toEqual([]);
  });

  it("ends with status 0 when the user closes without saving", async () => {
    const a = await started("Dropped");
    await journalWritten();
    await a.requestClose();
    await waitForQuestion(a, CLOSING);
    await answerQuestion(a, "Close Without Saving");
    const report = await a.waitExit();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
    expect(journals()).toEqual([]);
  });

  it("asks, and takes the answer, while the host repairs a large damaged document", async () => {
    const damaged = dir.write("damaged.pdf", makeDamagedPdf(DAMAGED_MB));
    const closing = "Save changes to “damaged.pdf” before closing?";
    app = await launchApp({ testHost: true });
    const a = app;
    expect(await openPdf(a, damaged)).toBe(LOADED_NOTICE);
    await addTextItem(a, ["Kept"]);
    await a.eval(waitInPage(`!document.getElementById('doc-modified').hidden`));
    // The file read anew and rebuilt from its lines, then qpdf's look at it
    // (the first steps of saving a damaged one), however the host divides
    // that work between the two calls.
    await a.eval(
      "const shell = window.__velloriaShell; window.__repair = { done: false, asked: true }; " +
        `window.__repair.result = shell.invoke("open_document", { path: ${JSON.stringify(damaged)} }).then((b) => { ` +
        "const token = new TextDecoder().decode(new Uint8Array(b).subarray(0, 32)); " +
        'return shell.invoke("pdf_inspect", { token }); }).finally(() => { window.__repair.done = true; }); ' +
        "return true",
    );
    await a.eval(waitInPage("window.__repair.asked"));

    await a.requestClose();
    expect(await waitForQuestion(a, closing)).toEqual([
      "Save As…",
      "Close Without Saving",
      "Cancel",
    ]);
    // The window answered while the repair went on.
    expect(await a.eval<boolean>("return window.__repair.done")).toBe(false);
    await answerQuestion(a, "Cancel");
    expect(a.running()).toBe(true);
    expect(await itemTexts(a)).toEqual(["Kept"]);

    const inspection = await a.eval<{ repaired: boolean; pages: number }>(
      "return await window.__repair.result",
      300_000,
    );
    expect(inspection).toMatchObject({ repaired: true, pages: 1 });
    await a.requestClose();
    await waitForQuestion(a, closing);
    await answerQuestion(a, "Close Without Saving");
    const report = await a.waitExit();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  }, 400_000);

  it("asks by itself, after waiting for it, when the page does not answer", async () => {
    const a = await started("Stuck");
    // The page's thread hangs as the close request reaches it, before the
    // page can answer, and never comes back.
    await a.eval(
      "const dispatch = EventTarget.prototype.dispatchEvent; " +
        "EventTarget.prototype.dispatchEvent = function (e) { " +
        "if (e.type === 'close-requested') for (;;) {} return dispatch.call(this, e); }; return true",
    );
    const asked = Date.now();
    await a.requestClose();
    // Reading the window's tree waits on the hung page's part of it: slow.
    expect(await waitForQuestion(a, HOST_QUESTION, 30_000)).toEqual([
      "Close Without Saving",
      "Cancel",
    ]);
    expect(Date.now() - asked).toBeGreaterThanOrEqual(2900);

    await answerQuestion(a, "Cancel", 30_000);
    expect(a.running()).toBe(true);
    await a.requestClose();
    await waitForQuestion(a, HOST_QUESTION, 30_000);
    await answerQuestion(a, "Close Without Saving", 30_000);
    const report = await a.waitExit();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  });
});
