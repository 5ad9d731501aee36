// The recovery journal as the page keeps it through the host double: written
// shortly after a change, pictures once, removed once nothing is unsaved; and
// put back after a restart, only onto the very file it was made on.
import { beforeEach, describe, expect, it } from "vitest";
import { createHash } from "node:crypto";
import { isSealed } from "../../page/src/recovery/model/journalCrypto";
import { parseJournal, type Journal } from "../../page/src/recovery/model/journal";
import {
  CRASH_RESTORED,
  restoreQuestionText,
  setAsideStart,
  sourceChanged,
} from "../support/notices";
import { LETTER, aes256, makeEncryptedPdf, makePdf } from "./fixtures";
import { sharedSession } from "./session";
import {
  chooseInPicker,
  dragBy,
  centreOf,
  insertText,
  openLoaded,
  pressBesideItems,
  readItems,
  saveThroughUi,
  settled,
  statusText,
} from "./actions";
import { makePng, png } from "./pictures";

const PATH = "/docs/form.pdf";
const s = sharedSession();

beforeEach(async () => {
  s.host.journals.clear();
  s.host.recoveryStart = undefined;
  s.host.askAnswers = [];
  s.host.calls = [];
  await openLoaded(s, s.twoPages, PATH);
});

// The page writes within a second of a change; a loaded test machine may take longer.
const POLL = { timeout: 10_000 };
const sha256 = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

/** The journal the page last wrote, once it holds `expected`: a number of
 * items, or the texts of its items in order. */
async function writtenJournal(expected: number | string[]): Promise<Journal> {
  let journal: Journal | null = null;
  const texts = (j: Journal) => j.items.map((i) => (i.type === "text" ? i.text : ""));
  await expect
    .poll(() => {
      const entry = s.host.journals.get(PATH);
      if (!entry) return null;
      const parsed = parseJournal(new TextDecoder().decode(entry.body));
      journal = parsed.ok ? parsed.journal : null;
      if (!journal) return null;
      return typeof expected === "number" ? journal.items.length : texts(journal);
    }, POLL)
    .toEqual(expected);
  return journal!;
}

async function placeTexts() {
  await insertText(s.page, 0, 100, 120, ["Jane Doe"]);
  await insertText(s.page, 1, 300, 400, ["Second page"]);
  await pressBesideItems(s.page);
}

async function shown() {
  return (await readItems(s.page)).map((it) => ({
    page: it.page,
    left: it.left,
    top: it.top,
    width: it.kind === "image" ? it.width : "",
    fontSize: it.fontSize,
    color: it.color,
    text: it.text,
    kind: it.kind,
  }));
}

/** Restarts the page with the host telling it what `start` says. */
async function restart(start: Record<string, unknown>) {
  s.host.recoveryStart = { left: [], setAside: [], folder: "/state/velloria", ...start };
  s.host.calls = [];
  await s.page.reload();
  await settled(s.page);
}

describe("writing the journal", () => {
  it("follows the items within a second, names its document, and goes after a save", async () => {
    await placeTexts();
    const journal = await writtenJournal(["Jane Doe", "Second page"]);
    const entry = s.host.journals.get(PATH)!;
    expect(entry.size).toBe(s.twoPages.length);
    expect(entry.sha256).toBe(sha256(s.twoPages));
    expect(journal.source).toEqual({
      path: PATH,
      size: s.twoPages.length,
      sha256: sha256(s.twoPages),
    });
    expect(journal.items.map((i) => (i.type === "text" ? i.text : ""))).toEqual([
      "Jane Doe",
      "Second page",
    ]);
    s.host.saveAnswers.push("/docs/form-completed.pdf");
    expect(await saveThroughUi(s.page)).toMatch(/^Saved to/);
    await expect.poll(() => s.host.journals.has(PATH), POLL).toBe(false);
  });

  it("is removed when undoing back to the saved state", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.insertText("x");
    await pressBesideItems(s.page);
    await writtenJournal(["x"]);
    // The typing, then the adding.
    await s.page.click("#undo-btn");
    await s.page.click("#undo-btn");
    await expect.poll(() => s.host.journals.has(PATH), POLL).toBe(false);
    await s.page.click("#redo-btn");
    await writtenJournal(1);
  });

  it("sends a picture once however often its item moves", async () => {
    await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
      png("wide.png", makePng(400, 200)),
    ]);
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    await writtenJournal(1);
    for (let i = 0; i < 3; i++) {
      await dragBy(s.page, await centreOf(s.page, ".annotation.image"), 20, 10);
      await settled(s.page);
    }
    await expect.poll(() => s.host.callsOf("journal_write").length, POLL).toBeGreaterThanOrEqual(2);
    const pictureCalls = s.host.callsOf("journal_picture_write");
    expect(pictureCalls).toHaveLength(1);
    const journal = await writtenJournal(1);
    expect(journal.pictures).toEqual([pictureCalls[0]!.args.key]);
  });
});

describe("putting the work back", () => {
  async function journalOfTwoTexts() {
    await placeTexts();
    await writtenJournal(["Jane Doe", "Second page"]);
    const before = await shown();
    const entry = s.host.journals.get(PATH)!;
    const stored = {
      source: PATH,
      size: entry.size,
      sha256: entry.sha256,
      writtenAt: Date.UTC(2026, 11, 16, 14, 32),
      body: new TextDecoder().decode(entry.body),
    };
    return { before, stored };
  }

  it("after the page died: the same document, the items where they were, the notice", async () => {
    const { before, stored } = await journalOfTwoTexts();
    await restart({ crashes: 1, current: stored });
    expect(await statusText(s.page)).toBe(CRASH_RESTORED);
    expect(await shown()).toEqual(before);
    expect(s.host.callsOf("journal_settled")).toHaveLength(1);
    // Undoable like any other change, and still kept.
    await writtenJournal(2);
  });

  it("when it died again while reopening: an empty editor and a question", async () => {
    const { stored } = await journalOfTwoTexts();
    s.host.askAnswers = [1]; // "Not Now"
    await restart({ crashes: 2, current: stored });
    const asked = s.host.callsOf("plugin:dialog|ask");
    expect(asked).toHaveLength(1);
    expect(asked[0]!.args.message).toBe("Velloria stopped again while reopening “form.pdf”.");
    expect(asked[0]!.args.buttons).toEqual(["Try Again", "Not Now"]);
    expect(await shown()).toEqual([]);
    expect(s.host.callsOf("open_document")).toHaveLength(0);
    expect(s.host.callsOf("journal_release")).toHaveLength(1);
    expect(s.host.callsOf("journal_settled")).toHaveLength(1);
  });

  it.each([
    ["Restore", 0, "restored"],
    ["Discard", 1, "journal_remove"],
    ["Keep for Later", 2, "journal_release"],
  ])("after the program was killed, %s", async (_label, answer, outcome) => {
    const { before, stored } = await journalOfTwoTexts();
    s.host.askAnswers = [answer];
    await restart({ crashes: 0, current: null, left: [stored] });
    const asked = s.host.callsOf("plugin:dialog|ask");
    expect(asked).toHaveLength(1);
    const time = new Date(stored.writtenAt);
    const hhmm = `${String(time.getHours()).padStart(2, "0")}:${String(time.getMinutes()).padStart(2, "0")}`;
    expect(String(asked[0]!.args.message)).toMatch(
      new RegExp(`^${restoreQuestionText("form.pdf", "").replace("?", "")}.*${hhmm}\\?$`),
    );
    expect(asked[0]!.args).toMatchObject({
      buttons: ["Restore", "Discard", "Keep for Later"],
      default: 0,
      cancel: 2,
    });
    if (outcome === "restored") {
      expect(await shown()).toEqual(before);
    } else {
      expect(await shown()).toEqual([]);
      expect(s.host.callsOf(outcome)).toHaveLength(1);
    }
  });

  it("never onto a changed or vanished document", async () => {
    const { stored } = await journalOfTwoTexts();
    s.host.askAnswers = [0];
    s.host.files.set(PATH, await makePdf([LETTER]));
    await restart({ crashes: 0, current: null, left: [stored] });
    expect(await statusText(s.page)).toBe(sourceChanged("form.pdf"));
    expect(await shown()).toEqual([]);
    expect(s.host.callsOf("journal_release")).toHaveLength(1);

    s.host.files.delete(PATH);
    s.host.askAnswers = [0];
    await restart({ crashes: 0, current: null, left: [stored] });
    expect(await statusText(s.page)).toMatch(/were not put back: the document could not be opened/);
    expect(await shown()).toEqual([]);
    s.host.files.set(PATH, s.twoPages);
  });

  it("a damaged journal is set aside with a notice, and the editor starts normally", async () => {
    const { stored } = await journalOfTwoTexts();
    s.host.askAnswers = [0];
    await restart({
      crashes: 0,
      current: null,
      left: [{ ...stored, body: '{"format":"velloria-journal"' }],
    });
    expect(await statusText(s.page)).toMatch(new RegExp(`^${setAsideStart}`));
    expect(s.host.callsOf("journal_set_aside")).toHaveLength(1);
    expect(await shown()).toEqual([]);
  });
});

describe("a document opened with a password", () => {
  const passwordField = "dialog[open] input[type=password]";
  async function answerPassword(password: string) {
    await s.page.locator(passwordField).waitFor();
    const field = s.page.locator(`#${await s.page.locator(passwordField).getAttribute("id")}`);
    await field.fill(password);
    await field.press("Enter");
    await field.waitFor({ state: "detached" });
  }

  it("gets a sealed journal, and restoring asks for the password again", async () => {
    const locked = aes256("s3cret-pw");
    s.host.files.set(PATH, locked);
    s.host.openAnswers.push(PATH);
    await s.page.click("#open-btn");
    await answerPassword("s3cret-pw");
    await settled(s.page);
    await s.page.click("#add-text-btn");
    await s.page.keyboard.insertText("Private words");
    await pressBesideItems(s.page);
    await expect.poll(() => s.host.callsOf("journal_write").length, POLL).toBeGreaterThan(0);
    const entry = s.host.journals.get(PATH)!;
    const body = new TextDecoder().decode(entry.body);
    expect(isSealed(body)).toBe(true);
    expect(body).not.toContain("Private words");
    expect(body).not.toContain("s3cret-pw");
    const before = await shown();

    s.host.recoveryStart = {
      crashes: 1,
      current: { source: PATH, size: entry.size, sha256: entry.sha256, writtenAt: 0, body },
      left: [],
      setAside: [],
    };
    await s.page.reload();
    await answerPassword("s3cret-pw");
    await settled(s.page);
    expect(await statusText(s.page)).toBe(CRASH_RESTORED);
    expect(await shown()).toEqual(before);
  });
});
