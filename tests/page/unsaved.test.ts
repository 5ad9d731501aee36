// Unsaved work is not dropped without a question: closing the window (the
// host's "close-requested") and opening another document (the Open button or
// a file handed over) first ask, with native buttons, whether to save. The
// double answers the questions and records what the page tells the host.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { LETTER, makePdf } from "./fixtures";
import { type HostCall, openPage, type PageSession } from "./harness";
import { openLoaded, pressBesideItems, readItems, settled, statusText } from "./actions";
import { LOADED } from "../support/notices";

const SOURCE = "/docs/lease.pdf";
const OTHER = "/docs/other.pdf";
const OUT = "/out/lease-completed.pdf";

const SAVE = 0;
const WITHOUT = 1;
const CANCEL = 2;

let s: PageSession;
let pdf: Uint8Array;

beforeAll(async () => {
  s = await openPage();
  // Records every "work-discarded" the page dispatches, from before its script runs.
  await s.page.addInitScript(() => {
    const log: unknown[] = [];
    (window as unknown as { discarded: unknown[] }).discarded = log;
    const dispatch = EventTarget.prototype.dispatchEvent;
    EventTarget.prototype.dispatchEvent = function (event: Event) {
      if (event instanceof CustomEvent && event.type === "work-discarded") {
        const { path, purpose } = event.detail as { path: string; purpose: string };
        log.push({ path, purpose });
      }
      return dispatch.call(this, event);
    };
  });
  await s.page.reload();
  pdf = await makePdf([LETTER]);
  s.host.files.set(OTHER, pdf);
});
afterAll(async () => {
  await s?.close();
});
beforeEach(async () => {
  s.host.askAnswers = [];
  s.host.saveAnswers = [];
  s.host.openAnswers = [];
  s.host.failWith = () => undefined;
  await openLoaded(s, pdf, SOURCE);
  await takeDiscarded();
  s.host.calls = [];
});

const takeDiscarded = () =>
  s.page.evaluate(() => {
    const log = (window as unknown as { discarded: unknown[] }).discarded;
    return log.splice(0, log.length);
  });

async function addText(text = "Signed") {
  await s.page.click("#add-text-btn");
  await s.page.keyboard.insertText(text);
  await pressBesideItems(s.page);
}

const itemTexts = async () => (await readItems(s.page)).map((it) => it.text);
const modified = () => s.page.isVisible("#doc-modified");
const commands = () => s.host.calls.map((c) => c.command);
const questions = () => s.host.callsOf("plugin:dialog|ask").map((c) => c.args);
const closeAnswers = (request: number) =>
  s.host
    .callsOf("answer_close")
    .filter((c: HostCall) => c.args.request === request)
    .map((c) => c.args.decision);

let nextRequest = 1;
/** The host asks whether the window may close; returns the request's number. */
async function requestClose(): Promise<number> {
  const request = nextRequest++;
  await s.emit("close-requested", { request });
  await settled(s.page);
  return request;
}

describe("closing the window", () => {
  it("closes at once, asking nothing, when nothing is unsaved", async () => {
    const request = await requestClose();
    expect(closeAnswers(request)).toEqual(["close"]);
    expect(questions()).toEqual([]);

    // Saved work is no unsaved work either.
    await addText();
    s.host.saveAnswers.push(OUT);
    await s.page.click("#save-btn");
    await settled(s.page);
    const after = await requestClose();
    expect(closeAnswers(after)).toEqual(["close"]);
    expect(questions()).toEqual([]);
  });

  it("asks natively with the document's name: Save As…, Close Without Saving, Cancel", async () => {
    await addText();
    s.host.askAnswers.push(CANCEL);
    await requestClose();
    expect(questions()).toEqual([
      {
        message: "Save changes to “lease.pdf” before closing?",
        detail: "If you don’t save, your changes will be lost.",
        buttons: ["Save As…", "Close Without Saving", "Cancel"],
        default: 0,
        cancel: 2,
      },
    ]);
  });

  it.each([
    {
      name: "Cancel keeps everything",
      answer: CANCEL,
      saveTo: undefined,
      failWrite: false,
      decisions: ["asking", "stay"],
      stillModified: true,
      discarded: [],
    },
    {
      name: "Close Without Saving closes and gives the work up",
      answer: WITHOUT,
      saveTo: undefined,
      failWrite: false,
      decisions: ["asking", "close"],
      stillModified: true,
      discarded: [{ path: SOURCE, purpose: "closing" }],
    },
    {
      name: "Save As… that writes the file closes",
      answer: SAVE,
      saveTo: OUT,
      failWrite: false,
      decisions: ["asking", "close"],
      stillModified: false,
      discarded: [],
    },
    {
      name: "Save As… cancelled in the save dialog keeps everything",
      answer: SAVE,
      saveTo: null,
      failWrite: false,
      decisions: ["asking", "stay"],
      stillModified: true,
      discarded: [],
    },
    {
      name: "Save As… that fails to write keeps everything",
      answer: SAVE,
      saveTo: OUT,
      failWrite: true,
      decisions: ["asking", "stay"],
      stillModified: true,
      discarded: [],
    },
  ])("$name", async ({ answer, saveTo, failWrite, decisions, stillModified, discarded }) => {
    await addText("Kept");
    s.host.files.delete(OUT);
    s.host.askAnswers.push(answer);
    if (saveTo !== undefined) s.host.saveAnswers.push(saveTo);
    if (failWrite) {
      s.host.failWith = (c) => (c.command === "write_file" ? "No space left on device" : undefined);
    }
    const request = await requestClose();
    expect(closeAnswers(request)).toEqual(decisions);
    // The host hears "asking" before the question, so it waits for the user.
    const order = commands();
    expect(order.indexOf("answer_close")).toBeLessThan(order.indexOf("plugin:dialog|ask"));
    expect(await itemTexts()).toEqual(["Kept"]);
    expect(await modified()).toBe(stillModified);
    expect(s.host.files.has(OUT)).toBe(saveTo === OUT && !failWrite);
    if (failWrite) expect(await statusText(s.page)).toMatch(/^Could not save: /);
    expect(await takeDiscarded()).toEqual(discarded);
  });
  it("asks nothing when the host no longer waits for the answer (it asked by itself)", async () => {
    await addText();
    s.host.failWith = (c) =>
      c.command === "answer_close" ? "no close request is waiting for an answer" : undefined;
    const request = await requestClose();
    expect(closeAnswers(request)).toEqual(["asking"]);
    expect(questions()).toEqual([]);
    expect(await modified()).toBe(true);
  });
});

describe("opening another document", () => {
  const openButton = async () => {
    await s.page.click("#open-btn");
    await settled(s.page);
  };
  const handOver = async () => {
    await s.emit("file-handed-over", { path: OTHER, others: [] });
    await settled(s.page);
  };
  const openedOther = () => s.host.callsOf("open_document").some((c) => c.args.path === OTHER);

  it.each([
    { way: "the Open button", open: openButton, firstStep: "plugin:dialog|open" },
    { way: "a hand-over", open: handOver, firstStep: "open_document" },
  ])("through $way asks nothing when nothing is unsaved", async ({ open }) => {
    s.host.openAnswers.push(OTHER);
    await open();
    expect(questions()).toEqual([]);
    expect(openedOther()).toBe(true);
  });

  it.each([
    { way: "the Open button", open: openButton, firstStep: "plugin:dialog|open" },
    { way: "a hand-over", open: handOver, firstStep: "open_document" },
  ])("through $way asks before any other step", async ({ open, firstStep }) => {
    await addText();
    s.host.askAnswers.push(WITHOUT);
    s.host.openAnswers.push(OTHER);
    await open();
    expect(questions()).toEqual([
      {
        message: "Save changes to “lease.pdf” before opening another document?",
        detail: "If you don’t save, your changes will be lost.",
        buttons: ["Save As…", "Open Without Saving", "Cancel"],
        default: 0,
        cancel: 2,
      },
    ]);
    const order = commands();
    expect(order.indexOf("plugin:dialog|ask")).toBeLessThan(order.indexOf(firstStep));
    expect(openedOther()).toBe(true);
    expect(await statusText(s.page)).toBe(LOADED);
    expect(await itemTexts()).toEqual([]);
    expect(await takeDiscarded()).toEqual([{ path: SOURCE, purpose: "opening" }]);
  });

  it.each([
    { way: "the Open button", open: openButton },
    { way: "a hand-over", open: handOver },
  ])("through $way: Cancel, or a cancelled Save As…, leaves the document", async ({ open }) => {
    await addText("Stays");
    for (const answers of [[CANCEL], [SAVE]]) {
      s.host.calls = [];
      s.host.askAnswers.push(...answers);
      s.host.saveAnswers.push(null);
      s.host.openAnswers = [OTHER];
      await open();
      expect(commands()).not.toContain("plugin:dialog|open");
      expect(openedOther()).toBe(false);
      expect(await itemTexts()).toEqual(["Stays"]);
      expect(await modified()).toBe(true);
    }
    expect(await takeDiscarded()).toEqual([]);
  });

  it("saves first with Save As…, then opens the other document", async () => {
    await addText("Saved first");
    s.host.files.delete(OUT);
    s.host.askAnswers.push(SAVE);
    s.host.saveAnswers.push(OUT);
    s.host.openAnswers.push(OTHER);
    await openButton();
    const order = commands();
    expect(order.indexOf("write_file")).toBeLessThan(order.indexOf("plugin:dialog|open"));
    expect(s.host.files.has(OUT)).toBe(true);
    expect(openedOther()).toBe(true);
    expect(await itemTexts()).toEqual([]);
    expect(await takeDiscarded()).toEqual([]);
  });
});

// The recovery journal follows the document out: whatever ends it settles the
// journal first, so the next start neither offers saved work nor misses any.
describe("the recovery journal when the document goes", () => {
  const journalKept = () => s.host.journals.has(SOURCE);
  /** The work typed and its journal on disk. */
  async function journalled() {
    await addText("Journalled");
    await expect.poll(journalKept, { timeout: 10_000 }).toBe(true);
    s.host.calls = [];
  }
  /** Whether the journal was removed before the call `isLast`, and not written after it. */
  const removedBefore = (isLast: (c: HostCall) => boolean) => {
    const calls = s.host.calls;
    const last = calls.findIndex(isLast);
    const removed = calls.findIndex((c) => c.command === "journal_remove");
    const rewritten = calls.slice(removed + 1).some((c) => c.command === "journal_write");
    return last >= 0 && removed >= 0 && removed < last && !rewritten;
  };
  const closedBy = (request: number) => (c: HostCall) =>
    c.command === "answer_close" && c.args.request === request && c.args.decision === "close";
  const openedOther = (c: HostCall) => c.command === "open_document" && c.args.path === OTHER;

  it("Save As… in the close question: removed before the window is told to close", async () => {
    await journalled();
    s.host.askAnswers.push(SAVE);
    s.host.saveAnswers.push(OUT);
    const request = await requestClose();
    expect(closeAnswers(request)).toEqual(["asking", "close"]);
    expect(removedBefore(closedBy(request))).toBe(true);
    expect(journalKept()).toBe(false);
  });

  it("Save As…, then a close at once: removed before the window is told to close", async () => {
    await journalled();
    s.host.saveAnswers.push(OUT);
    await s.page.click("#save-btn");
    await settled(s.page);
    const request = await requestClose();
    expect(closeAnswers(request)).toEqual(["close"]);
    expect(removedBefore(closedBy(request))).toBe(true);
    expect(journalKept()).toBe(false);
  });

  it("Save As…, then a file handed over while saving: removed before the other opens", async () => {
    await journalled();
    s.host.saveAnswers.push(OUT);
    await s.page.click("#save-btn");
    // The hand-over waits for the save, then opens at once.
    await s.emit("file-handed-over", { path: OTHER, others: [] });
    await settled(s.page);
    await expect.poll(() => s.host.calls.some(openedOther)).toBe(true);
    await settled(s.page);
    expect(removedBefore(openedOther)).toBe(true);
    expect(journalKept()).toBe(false);
  });

  it("Close Without Saving: removed, and not written again", async () => {
    await journalled();
    s.host.askAnswers.push(WITHOUT);
    const request = await requestClose();
    expect(removedBefore(closedBy(request))).toBe(true);
    expect(journalKept()).toBe(false);
  });

  it("Cancel: the journal stays", async () => {
    await journalled();
    s.host.askAnswers.push(CANCEL);
    const request = await requestClose();
    expect(closeAnswers(request)).toEqual(["asking", "stay"]);
    expect(journalKept()).toBe(true);
  });
});
