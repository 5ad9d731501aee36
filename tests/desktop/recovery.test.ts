// Unsaved work outliving a crash, in the real program with a state folder of
// its own: the web process killed (the page restarts with the items back), the
// program killed (the next start asks, and Restore puts the items back where
// they were, so the saved file is the same), a document changed meanwhile (the
// work is kept, not put onto it), a damaged journal (set aside, normal start).
import { createHash } from "node:crypto";
import {
  appendFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { CRASH_RESTORED, EDIT_AGAIN_QUESTION, sourceChanged } from "../support/notices";
import { HELVETICA_ASCENT, wordsOf } from "../support/poppler";
import { addTextItem, clearNotice, openPdf, pressOpenPdf, saveAs, waitNotice } from "./actions";
import { answerFileDialog, answerQuestion, waitForQuestion } from "./dialogs";
import { type App, byId, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { shownItems } from "./textBoxes";
import { poll } from "./process";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop recovery tests skipped: ${skip}`);

const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");

/** The items as the page shows them: where, and what they say. */
const itemsShown = (app: App) =>
  app.eval<{ page: number; left: string; top: string; text: string }[]>(
    `return [...document.querySelectorAll('.annotation')].map((el) => ({ ` +
      `page: [...document.querySelectorAll('#pages .page')].indexOf(el.closest('.page')), ` +
      `left: el.style.left, top: el.style.top, text: el.textContent.replace(/[×✕]/g, '').trim() }))`,
  );

describe.skipIf(!!skip)("recovery after a crash in the real program", () => {
  const dir = new FixtureDir();
  let pdfPath = "";
  let state = "";
  let app: App | null = null;

  const journals = () => readdirSync(join(state, "velloria")).filter((n) => n.endsWith(".journal"));
  /** Waits until the journal on disk holds `text` (a plain journal is JSON). */
  const waitJournal = (text: string) =>
    poll(
      () => {
        if (!existsSync(join(state, "velloria"))) return null;
        const held = journals().map((n) => readFileSync(join(state, "velloria", n), "utf8"));
        return held.some((body) => body.includes(JSON.stringify(text))) ? true : null;
      },
      10_000,
      `the journal on disk with “${text}”`,
    );
  const start = () => launchApp({ testHost: true, env: { XDG_STATE_HOME: state } });

  /** Ends the program's process as a crash or the system would. */
  async function kill(running: App, comm: RegExp) {
    const target = running.processes().find((p) => comm.test(p.comm));
    if (!target) throw new Error(`no ${comm} among ${JSON.stringify(running.processes())}`);
    process.kill(target.pid, "SIGKILL");
  }

  beforeAll(async () => {
    pdfPath = dir.write("form.pdf", await makePdf(2));
  });
  afterEach(async () => {
    await app?.dispose();
    app = null;
  });
  afterAll(() => dir.remove());

  async function freshState() {
    state = mkdtempSync(join(tmpdir(), "velloria-state-"));
    writeFileSync(pdfPath, await makePdf(2));
  }

  /** A started program with the document open and a text typed into it. */
  async function withWork(text: string) {
    app = await start();
    await openPdf(app, pdfPath);
    await addTextItem(app, [text]);
    await waitJournal(text);
    return app;
  }

  it("the web process killed: the page comes back with the items and the notice", async () => {
    await freshState();
    const running = await withWork("Jane Doe");
    const before = await itemsShown(running);
    await kill(running, /^WebKitWebProces/);
    await waitNotice(running, new RegExp(`^${CRASH_RESTORED}$`), 60_000);
    expect(await itemsShown(running)).toEqual(before);
    // Saving still works, and leaves nothing to recover.
    const out = dir.file("after-crash.pdf");
    expect((await saveAs(running, out)).notice).toMatch(/^Saved to/);
    expect(wordsOf(out).map((w) => w.text)).toContain("Jane");
    await poll(() => (journals().length === 0 ? true : null), 10_000, "the journal removed");
  });

  it("the program killed: the next start asks, and Restore gives the same saved file", async () => {
    await freshState();
    const first = await withWork("Jane Doe");
    // A save of the first item, then a second one unsaved: the journal holds both.
    const reference = dir.file("reference.pdf");
    expect((await saveAs(first, reference)).notice).toMatch(/^Saved to/);
    await addTextItem(first, ["Unsaved line"]);
    await waitJournal("Unsaved line");
    const before = await itemsShown(first);
    await kill(first, /^velloria-/);
    await first.waitExit(20_000).catch(() => {});
    await first.dispose();

    const second = (app = await start());
    await second.waitFor(
      { role: "label", name_re: "^Restore unsaved changes to “form\\.pdf” from \\d\\d:\\d\\d\\?$" },
      30_000,
    );
    await second.press(button("Restore"));
    await waitNotice(second, /^Restored your unsaved changes to “form\.pdf” from \d\d:\d\d\.$/);
    expect(await itemsShown(second)).toEqual(before);

    const out = dir.file("restored.pdf");
    expect((await saveAs(second, out)).notice).toMatch(/^Saved to/);
    const jane = (path: string) => wordsOf(path).find((w) => w.text === "Jane")!;
    expect(jane(out).xMin).toBeCloseTo(jane(reference).xMin, 1);
    expect(jane(out).yMin).toBeCloseTo(jane(reference).yMin, 1);
    expect(wordsOf(out).map((w) => w.text)).toEqual(expect.arrayContaining(["Unsaved", "line"]));
  });

  it("the program killed while editing a completed copy's items again: Restore puts them back on its original", async () => {
    await freshState();
    const first = await withWork("First pass");
    const completed = dir.file("form-completed.pdf");
    expect((await saveAs(first, completed)).notice).toMatch(/^Saved to/);
    await clearNotice(first);
    await pressOpenPdf(first);
    await answerFileDialog(first, completed, "open");
    await waitForQuestion(first, EDIT_AGAIN_QUESTION);
    await answerQuestion(first, "Edit Items");
    await waitNotice(first, /^Editing the items/);
    await addTextItem(first, ["Second pass"]);
    await waitJournal("Second pass");
    const before = await itemsShown(first);
    expect(before.map((item) => item.text)).toEqual(["First pass", "Second pass"]);
    await kill(first, /^velloria-/);
    await first.waitExit(20_000).catch(() => {});
    await first.dispose();

    const second = (app = await start());
    await second.waitFor(
      { role: "label", name_re: "^Restore unsaved changes to “form-completed\\.pdf”" },
      30_000,
    );
    await second.press(button("Restore"));
    await waitNotice(second, /^Restored your unsaved changes to “form-completed\.pdf”/);
    expect(await itemsShown(second)).toEqual(before);

    // Saved again from the original: its bytes, then one update with both.
    const out = dir.file("form-again.pdf");
    expect((await saveAs(second, out)).notice).toMatch(/^Saved to/);
    const original = readFileSync(pdfPath);
    expect(readFileSync(out).subarray(0, original.length).equals(original)).toBe(true);
    const words = wordsOf(out).map((w) => w.text);
    expect(words.filter((w) => w === "First")).toHaveLength(1);
    expect(words).toEqual(expect.arrayContaining(["Second", "pass"]));
  });

  it("a document changed since: said plainly, nothing put onto it, the work kept", async () => {
    await freshState();
    const first = await withWork("Jane Doe");
    await kill(first, /^velloria-/);
    await first.waitExit(20_000).catch(() => {});
    await first.dispose();
    appendFileSync(pdfPath, "\n% changed by another program\n");

    const second = (app = await start());
    await second.waitFor({ role: "label", name_re: "^Restore unsaved changes to" }, 30_000);
    await second.press(button("Restore"));
    await waitNotice(second, new RegExp(`^${sourceChanged("form.pdf")}$`));
    expect(await itemsShown(second)).toEqual([]);
    expect(journals()).toHaveLength(1);
  });

  // A journal the first version wrote: places in CSS px of the layer the page
  // was shown at (1000 × 1294 for Letter), which the restore turns into points.
  it("a journal of the first version is put back where that version saved it", async () => {
    await freshState();
    const bytes = readFileSync(pdfPath);
    const source = {
      path: pdfPath,
      size: bytes.length,
      sha256: createHash("sha256").update(bytes).digest("hex"),
    };
    const layer = { width: 1000, height: 1294 };
    const box = { left: 40, top: 60, width: 80, height: 20 };
    const body = {
      format: "velloria-journal",
      version: 1,
      source,
      writtenAt: "2025-03-14T14:32:05.000Z",
      items: [
        {
          pageIndex: 0,
          layer,
          box,
          relative: {
            left: box.left / layer.width,
            top: box.top / layer.height,
            width: box.width / layer.width,
            height: box.height / layer.height,
          },
          type: "text",
          text: "Legacy",
          fontPx: 16,
          color: "#111111",
        },
      ],
      pictures: [],
    };
    const folder = join(state, "velloria");
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    const header = { format: "velloria-journal-file", ...source };
    writeFileSync(
      join(folder, `${sha256(pdfPath)}.journal`),
      `${JSON.stringify(header)}\n${JSON.stringify(body)}`,
      { mode: 0o600 },
    );

    const second = (app = await start());
    await second.waitFor(
      { role: "label", name_re: "^Restore unsaved changes to “form\\.pdf” from \\d\\d:\\d\\d\\?$" },
      30_000,
    );
    await second.press(button("Restore"));
    await waitNotice(second, /^Restored your unsaved changes to “form\.pdf” from \d\d:\d\d\.$/);
    // That version's places: x = 40 × 612/1000, the top 60 × 792/1294, the
    // font 16 × 792/1294 pt.
    const size = (16 * 792) / 1294;
    const [shown] = await shownItems(second, 0, 612);
    const layerWidth = await second.eval<number>(
      "return document.querySelector('.page .layer').getBoundingClientRect().width",
    );
    const pt = 612 / layerWidth;
    expect(shown!.size).toBeCloseTo(size, 2);
    expect(shown!.box.x * pt).toBeCloseTo(24.48, 1);
    expect(shown!.box.y * pt).toBeCloseTo((60 * 792) / 1294, 1);
    const out = dir.file("legacy.pdf");
    expect((await saveAs(second, out)).notice).toMatch(/^Saved to/);
    // Saved where the restored item was shown.
    const word = wordsOf(out).find((w) => w.text === "Legacy")!;
    expect(word.xMin).toBeCloseTo(24.48, 1);
    expect(Math.abs(word.yMin + HELVETICA_ASCENT * size - shown!.words[0]!.baseline)).toBeLessThan(
      0.5,
    );
  });

  it("a damaged journal is set aside with a notice and the program starts normally", async () => {
    await freshState();
    const folder = join(state, "velloria");
    const first = await withWork("Jane Doe");
    await first.dispose();
    const name = `${sha256(pdfPath)}.journal`;
    writeFileSync(join(folder, name), "not a journal at all");

    const second = (app = await start());
    await waitNotice(second, /^The recovery file is damaged: .* It was set aside as “.+” in .+\.$/);
    expect(readdirSync(folder).some((n) => n.startsWith(`${name}.damaged-`))).toBe(true);
    expect(journals()).toEqual([]);
    await clearNotice(second);
    await second.waitFor(byId("open-btn"), 5_000);
  });
});
