// What a user does in the editor, as steps for the end-to-end tests and the
// corpus sweep: open a document, add items, save, read the status notice.
// Steps that read page layout use the test host (app.eval); the rest go
// through the accessibility tree, the keyboard and the native dialogs.
import { answerFileDialog, answerQuestion, proposedSaveName, questionButton } from "./dialogs";
import { type App, type ExitReport, button, byId } from "./driver";
import { poll } from "./process";
import { LOADED } from "../support/notices";

/** The answers to the question a save asks of a document with form fields. */
export type FormAnswer = "Keep the form fillable" | "Flatten the form";

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const LOADED_NOTICE = LOADED;

/** A statement that waits in the page (bounded) until the expression is truthy. */
export const waitInPage = (expr: string, timeoutMs = 20_000) =>
  `await (async () => { const end = Date.now() + ${timeoutMs}; for (;;) { const v = (${expr}); if (v) return v; ` +
  `if (Date.now() > end) throw new Error(${JSON.stringify("timed out waiting for " + expr)}); ` +
  `await new Promise((r) => setTimeout(r, 50)); } })(); `;

/** An expression for an element's box in client coordinates (null when absent). */
export const rectOf = (selector: string, index = 0) =>
  `(() => { const el = document.querySelectorAll(${JSON.stringify(selector)})[${index}]; if (!el) return null; ` +
  `const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; })()`;

const origins = new WeakMap<App, { x: number; y: number }>();

/** Where the page's client coordinate origin is on the screen. */
export async function screenOrigin(app: App): Promise<{ x: number; y: number }> {
  const known = origins.get(app);
  if (known) return known;
  const onScreen = (await app.waitFor(button("Open PDF…"))).extents!;
  const inPage = await app.eval<Box>(`return ${rectOf("#open-btn")}`);
  const origin = { x: Math.round(onScreen.x - inPage.x), y: Math.round(onScreen.y - inPage.y) };
  origins.set(app, origin);
  return origin;
}

/** An element's box on the screen (test host). */
export async function screenBox(app: App, selector: string, index = 0): Promise<Box> {
  const origin = await screenOrigin(app);
  const b = await app.eval<Box | null>(`return ${rectOf(selector, index)}`);
  if (!b) throw new Error(`no element ${selector} [${index}]`);
  return { ...b, x: b.x + origin.x, y: b.y + origin.y };
}

/** Empties the status notice, so the next notice can be told from the last (test host). */
export async function clearNotice(app: App): Promise<void> {
  await app.eval("document.getElementById('status').textContent = ''; return true");
}

/** Waits for a status notice matching `re` and returns its text. */
export async function waitNotice(app: App, re: RegExp, timeoutMs = 60_000): Promise<string> {
  return app.waitForText(byId("status"), re, timeoutMs);
}

const OPEN_OUTCOME = new RegExp(
  `^(${LOADED_NOTICE.replace(/[.]/g, "\\.")}|Could not open PDF: [\\s\\S]*)$`,
);

/** The button of the unsaved-work question that goes on without saving,
 * while it is shown. */
const withoutSaving = (verb: "Open" | "Close") =>
  button(`${verb} Without Saving`, { states: ["showing"], prune: ["document web"] });

/** Presses "Open PDF…". With `discardUnsaved`, a question about unsaved
 * changes that comes before the open dialog is answered "Open Without Saving". */
export async function pressOpenPdf(
  app: App,
  timeoutMs = 60_000,
  { discardUnsaved = false } = {},
): Promise<void> {
  await app.press(button("Open PDF…"));
  if (discardUnsaved) {
    const first = await poll(
      async () => {
        if ((await app.findAll(withoutSaving("Open"))).length > 0) return "question";
        return (await app.findAll({ role: "file chooser" })).length > 0 ? "chooser" : null;
      },
      timeoutMs,
      "the open dialog or the unsaved-work question",
    );
    if (first === "question") await answerQuestion(app, "Open Without Saving");
  }
}

/** Opens a document through "Open PDF…" and the native dialog; returns the
 * notice. `discardUnsaved` as for pressOpenPdf. */
export async function openPdf(
  app: App,
  path: string,
  timeoutMs = 60_000,
  options: { discardUnsaved?: boolean } = {},
): Promise<string> {
  if (app.testHost) await clearNotice(app);
  await pressOpenPdf(app, timeoutMs, options);
  await answerFileDialog(app, path, "open");
  return waitNotice(app, OPEN_OUTCOME, timeoutMs);
}

/** Closes the window, answering "Close Without Saving" if unsaved changes are
 * asked about, and reports how the program ended. */
export async function closeDiscarding(app: App, timeoutMs = 20_000): Promise<ExitReport> {
  await app.requestClose();
  const asked = await poll(
    async () => {
      if (!app.running()) return "ended";
      return (await app.findAll(withoutSaving("Close"))).length > 0 ? "asked" : null;
    },
    timeoutMs,
    "the program to end or ask about unsaved changes",
  );
  if (asked === "asked") await app.press(withoutSaving("Close"));
  return app.waitExit(timeoutMs);
}

/** Waits until page `index` (0-based) has been drawn (test host). */
export async function waitPageDrawn(app: App, index = 0, timeoutMs = 30_000): Promise<void> {
  await app.eval(
    waitInPage(
      `document.querySelectorAll('.page')[${index}]?.getAttribute('data-rendered') === 'true'`,
      timeoutMs,
    ),
    timeoutMs + 10_000,
  );
}

/** Scrolls page `index` into the middle of the view (test host). */
export async function scrollToPage(app: App, index: number): Promise<void> {
  await app.eval(
    `document.querySelectorAll('.page')[${index}].scrollIntoView({ block: 'center' }); return true`,
  );
}

/** "+ Text", then types the lines with Return between them. */
export async function addTextItem(app: App, lines: string[]): Promise<void> {
  const before = app.testHost
    ? await app.eval<number>("return document.querySelectorAll('.annotation.text').length")
    : 0;
  await app.press(button("+ Text"));
  if (app.testHost) {
    await app.eval(
      waitInPage(
        `document.querySelectorAll('.annotation.text').length > ${before} && !!document.activeElement?.closest('.annotation')`,
      ),
    );
  }
  await app.focusWindow();
  for (let i = 0; i < lines.length; i++) {
    if (i > 0) await app.key("Return");
    if (lines[i]) await app.type(lines[i]);
  }
}

/** Right-click on the page at layer point (x, y), "Insert text here", then
 * pastes the lines (copied from another program); waits until the item shows
 * its faces. */
// The page keeps items in reading order (top to bottom, left to right) for
// screen readers and Tab; tests that mean "the item just made" go by the ids,
// which count up as items are made.
const TEXTS_AS_MADE =
  "() => [...document.querySelectorAll('.annotation.text')].sort((a, b) => Number(a.dataset.itemId) - Number(b.dataset.itemId))";
const NEWEST_TEXT = `() => (${TEXTS_AS_MADE})().pop()`;

export async function insertTextAt(app: App, x: number, y: number, lines: string[]): Promise<void> {
  const origin = await screenOrigin(app);
  const layer = await app.eval<Box>(`return ${rectOf(".page .layer")}`);
  const before = await app.eval<number>(
    "return document.querySelectorAll('.annotation.text').length",
  );
  await app.focusWindow();
  await app.click(layer.x + x + origin.x, layer.y + y + origin.y, 3);
  await app.press(button("Insert text here", { states: ["showing"] }));
  await app.eval(
    waitInPage(
      `document.querySelectorAll('.annotation.text').length > ${before} && !!document.activeElement?.closest('.annotation')`,
    ),
  );
  // Pasted, since typing a character outside the keyboard's layout through
  // xdotool can drop or change it.
  const text = lines.join("\n");
  await app.withClipboard(text, async () => {
    await app.key("ctrl+v");
    await app.eval(
      waitInPage(
        `(${NEWEST_TEXT})().textContent.includes(${JSON.stringify(lines[lines.length - 1])})`,
      ),
    );
  });
  await app.eval(waitInPage(`(${NEWEST_TEXT})().dataset.faces === 'ready'`));
}

/** How a text item holds its text (test host): `text` is its editor's text
 * nodes joined with the web view's trailing placeholder line break dropped,
 * `blocks` the editor's element children (a typed line break must not make
 * one), and the delete handles beside the editor, their count and glyph.
 * `index` counts items in the order they were made (negative: from the newest). */
export async function itemText(
  app: App,
  index = -1,
): Promise<{ text: string; blocks: number; handles: number; handleText: string | null }> {
  return app.eval(
    `const all = (${TEXTS_AS_MADE})(); const el = all[${index} < 0 ? all.length + ${index} : ${index}]; ` +
      `const editor = el.querySelector(':scope > .text-body'); let text = ''; let blocks = 0; ` +
      `for (const n of editor.childNodes) { if (n.nodeType === Node.TEXT_NODE) text += n.data; else blocks++; } ` +
      `const handles = el.querySelectorAll(':scope > .handle.delete'); ` +
      `return { text: text.replace(/\\n$/, ''), blocks, handles: handles.length, ` +
      `handleText: handles[0]?.textContent ?? null };`,
  );
}

/** "+ Image" with a picture chosen in the picker; waits until it shows (test host). */
export async function addImageItem(app: App, path: string, timeoutMs = 20_000): Promise<void> {
  const before = await app.eval<number>(
    "return document.querySelectorAll('.annotation.image img').length",
  );
  await app.press(button("+ Image"));
  await answerFileDialog(app, path, "open");
  await app.eval(
    waitInPage(
      `(() => { const imgs = document.querySelectorAll('.annotation.image img'); return imgs.length > ${before} && imgs[imgs.length - 1].naturalWidth > 0; })()`,
      timeoutMs,
    ),
  );
}

const SAVE_OUTCOME = /^(Saved to .+|Could not save: [\s\S]*)$/;

/** "Save As…" through the native save dialog; returns the proposed name and the notice. */
export async function saveAs(
  app: App,
  outPath: string,
  timeoutMs = 60_000,
  saveCopy = false,
  form: FormAnswer = "Keep the form fillable",
): Promise<{ proposed: string; notice: string }> {
  if (app.testHost) await clearNotice(app);
  await app.press(button("Save As…"));
  // A save that fails while composing shows its notice without a dialog. A
  // signed or change-protected document first asks; `saveCopy` answers it. A
  // document with form fields asks what becomes of them; `form` answers it.
  const next = await poll(
    async () => {
      if ((await app.findAll(questionButton(form))).length > 0) {
        await answerQuestion(app, form);
        return null;
      }
      const others = (await app.findWindows(".")).some((w) => w !== app.window);
      // The question's own window, before its buttons show.
      if (others && (await app.findAll(questionButton())).length === 0) return "dialog";
      if (saveCopy) {
        const [question] = await app.findAll(button("Save Copy", { states: ["showing"] }));
        if (question) await app.press(button("Save Copy"));
      }
      const [status] = await app.findAll(byId("status"));
      return status && /^Could not save: /.test(status.deepText) ? "failed" : null;
    },
    timeoutMs,
    "the save dialog or a failure notice",
  );
  if (next === "failed") return { proposed: "", notice: await waitNotice(app, SAVE_OUTCOME, 1000) };
  const proposed = await proposedSaveName(app, timeoutMs);
  await answerFileDialog(app, outPath, "save");
  return { proposed, notice: await waitNotice(app, SAVE_OUTCOME, timeoutMs) };
}
