// Work that ends after another document was opened stays with the document it
// was started for: a save, a picture still being converted, a dropped picture.
// The double holds a host answer back (and the page's picture worker its
// reply), so the steps interleave the same way on every run.
import { afterAll, beforeAll, beforeEach, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { LETTER, makePdf } from "./fixtures";
import { openPage, type PageSession } from "./harness";
import {
  openLoaded,
  pointOnPage,
  pressBesideItems,
  readItems,
  settled,
  statusText,
} from "./actions";
import { GIF, makePng } from "./pictures";
import { LOADED, savedTo } from "../support/notices";
import { wordsOf } from "../support/poppler";

const FIRST = "/docs/first.pdf";
const OTHER = "/docs/other.pdf";
const OUT = "/out/first-completed.pdf";

let s: PageSession;

beforeAll(async () => {
  s = await openPage();
  s.host.files.set(OTHER, await makePdf([LETTER, LETTER]));
  s.host.files.set("/pictures/stamp.png", makePng(40, 30));
});
afterAll(async () => {
  await s?.close();
});
beforeEach(async () => {
  s.host.saveAnswers = [];
  s.host.openAnswers = [];
  await s.page.reload();
  await openLoaded(s, await makePdf([LETTER, LETTER]), FIRST);
  s.host.calls = [];
});

const modified = () => s.page.isVisible("#doc-modified");

/** Opens `path` through "Open PDF…" while another action of the page is still
 * under way, and waits for the opening's own end: its notice. */
async function openMeanwhile(path: string): Promise<void> {
  await s.page.evaluate(() => (document.getElementById("status")!.textContent = ""));
  s.host.openAnswers.push(path);
  await s.page.click("#open-btn");
  await s.page.waitForFunction(
    (loaded) => document.getElementById("status")!.textContent === loaded,
    LOADED,
  );
  expect(await s.page.textContent("#doc-name")).toBe(path.split("/").pop());
}

/** From now on holds every reply of the page's picture workers (pdf.js's
 * workers answer as usual). `held` settles once one is held; `release` hands
 * the held ones to the page. */
async function holdPictureWorker(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { Worker: typeof Worker; heldReplies: (() => void)[] };
    const Real = w.Worker;
    const onmessage = Object.getOwnPropertyDescriptor(Real.prototype, "onmessage")!;
    w.heldReplies = [];
    w.Worker = class extends Real {
      constructor(url: string | URL, options?: WorkerOptions) {
        super(url, options);
        if (!String(url).includes("pictureWorker")) return;
        Object.defineProperty(this, "onmessage", {
          get: () => onmessage.get!.call(this),
          set: (reply: ((e: MessageEvent) => void) | null) =>
            onmessage.set!.call(
              this,
              reply && ((e: MessageEvent) => w.heldReplies.push(() => reply.call(this, e))),
            ),
        });
      }
    };
  });
  return {
    held: () =>
      page.waitForFunction(
        () => (window as unknown as { heldReplies: unknown[] }).heldReplies.length > 0,
      ),
    release: () =>
      page.evaluate(() => {
        for (const reply of (window as unknown as { heldReplies: (() => void)[] }).heldReplies) {
          reply();
        }
      }),
  };
}

it("a save that ends after another document opened does not mark that one saved or modified", async () => {
  await s.page.click("#add-text-btn");
  await s.page.keyboard.insertText("Late");
  await pressBesideItems(s.page);
  expect(await modified()).toBe(true);
  const write = s.host.holdNext("write_file");
  s.host.saveAnswers.push(OUT);
  await s.page.click("#save-btn");
  await write.arrived;

  await openMeanwhile(OTHER); // the unsaved question is answered "Open Without Saving"
  expect(await modified()).toBe(false);
  write.release();
  await settled(s.page);
  // The save still wrote the first document's file, and says where.
  expect(await statusText(s.page)).toBe(savedTo("first-completed.pdf"));
  expect(wordsOf(s.host.files.get(OUT)!).map((w) => w.text)).toContain("Late");
  // The document open now is as it was opened.
  expect(await modified()).toBe(false);
  expect(await s.page.isDisabled("#undo-btn")).toBe(true);
  expect(await readItems(s.page)).toEqual([]);
});

it("a picture still being converted when another document opens is not placed on it", async () => {
  const worker = await holdPictureWorker(s.page);
  const [chooser] = await Promise.all([
    s.page.waitForEvent("filechooser"),
    s.page.click("#add-image-btn"),
  ]);
  await chooser.setFiles([{ name: "stamp.gif", mimeType: "image/gif", buffer: GIF }]);
  await worker.held(); // converted, not yet handed back

  await openMeanwhile(OTHER);
  await worker.release();
  await settled(s.page);
  expect(await readItems(s.page)).toEqual([]);
  expect(await modified()).toBe(false);
  expect(await statusText(s.page)).toBe(LOADED);
});

it("a dropped picture read after another document opened is not placed on it", async () => {
  const read = s.host.holdNext("read_file");
  const at = await pointOnPage(s.page, 0, 100, 100);
  await s.emit("picture-dropped", { paths: ["/pictures/stamp.png"], x: at.x, y: at.y });
  await read.arrived;

  await openMeanwhile(OTHER);
  read.release();
  await settled(s.page);
  expect(await readItems(s.page)).toEqual([]);
  expect(await modified()).toBe(false);
  expect(await statusText(s.page)).toBe(LOADED);
});
