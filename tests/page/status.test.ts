// The status notice's timing, driven by Playwright's clock: a notice hides 3 s
// (info) or 6 s (error) after the latest call, keeping its text. Notices are
// raised through the page itself: opening a document with no pages gives the
// info notice without drawing anything, a failing read gives an error notice.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { makeEmptyPagesPdf } from "./fixtures";
import { LOADED, couldNotOpen } from "../support/notices";

const MISSING = couldNotOpen("No such file or directory (os error 2)");

/** One step of a scenario, at `at` ms from its start: raise a notice (an
 * info one by opening a document, an error one by failing the read with
 * `error` as the host's text), or expect the class attribute and text. */
type Step =
  | { at: number; raise: "info" }
  | { at: number; raise: "error"; error?: string }
  | { at: number; expectClass: string; expectText: string };

const scenarios: [string, Step[]][] = [
  [
    "an info notice shows for 3 s and keeps its text",
    [
      { at: 0, raise: "info" },
      { at: 0, expectClass: "status show info", expectText: LOADED },
      { at: 2999, expectClass: "status show info", expectText: LOADED },
      { at: 3000, expectClass: "status", expectText: LOADED },
    ],
  ],
  [
    "an error notice shows for 6 s",
    [
      { at: 0, raise: "error" },
      { at: 0, expectClass: "status show error", expectText: MISSING },
      { at: 5999, expectClass: "status show error", expectText: MISSING },
      { at: 6000, expectClass: "status", expectText: MISSING },
    ],
  ],
  [
    "an info notice 2 s after an error hides 3 s after the info",
    [
      { at: 0, raise: "error" },
      { at: 2000, raise: "info" },
      { at: 2000, expectClass: "status show info", expectText: LOADED },
      { at: 4999, expectClass: "status show info", expectText: LOADED },
      { at: 5000, expectClass: "status", expectText: LOADED },
      { at: 6500, expectClass: "status", expectText: LOADED },
    ],
  ],
  [
    "an error after an info replaces it at once and stays 6 s from the error",
    [
      { at: 0, raise: "info" },
      { at: 2500, raise: "error" },
      { at: 2500, expectClass: "status show error", expectText: MISSING },
      { at: 3000, expectClass: "status show error", expectText: MISSING },
      { at: 8499, expectClass: "status show error", expectText: MISSING },
      { at: 8500, expectClass: "status", expectText: MISSING },
    ],
  ],
  [
    "a second info notice restarts the count",
    [
      { at: 0, raise: "info" },
      { at: 2000, raise: "info" },
      { at: 3500, expectClass: "status show info", expectText: LOADED },
      { at: 4999, expectClass: "status show info", expectText: LOADED },
      { at: 5000, expectClass: "status", expectText: LOADED },
    ],
  ],
  [
    "a notice is plain text, never markup",
    [
      { at: 0, raise: "error", error: "<b>bold</b> & more" },
      {
        at: 0,
        expectClass: "status show error",
        expectText: couldNotOpen("<b>bold</b> & more"),
      },
    ],
  ],
];

describe("the status notice", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage({ clock: true });
    // Time stands still unless a step moves it on.
    await s.page.clock.pauseAt(Date.now() + 60_000);
    s.host.files.set("/docs/no-pages.pdf", await makeEmptyPagesPdf());
    // Count the notices raised: each call replaces the notice's text node.
    await s.page.evaluate(() => {
      const w = window as unknown as { noticeCount: number };
      w.noticeCount = 0;
      new MutationObserver((records) => {
        w.noticeCount += records.filter((r) => r.type === "childList").length;
      }).observe(document.getElementById("status")!, { childList: true });
    });
  });
  afterAll(async () => {
    await s.close();
  });
  beforeEach(async () => {
    // Let any earlier scenario's timer fire, so each starts hidden.
    await s.page.clock.runFor(10_000);
  });

  it("starts hidden and empty", async () => {
    const fresh = await openPage({ clock: true });
    try {
      const status = await fresh.page.evaluate(() => {
        const el = document.getElementById("status")!;
        return { cls: el.className, text: el.textContent, opacity: getComputedStyle(el).opacity };
      });
      expect(status).toEqual({ cls: "status", text: "", opacity: "0" });
    } finally {
      await fresh.close();
    }
  });

  it.each(scenarios)("%s", async (_name, steps) => {
    let now = 0;
    for (const step of steps) {
      if (step.at > now) {
        await s.page.clock.runFor(step.at - now);
        now = step.at;
      }
      if ("raise" in step) await raise(step);
      else {
        const seen = await s.page.evaluate(() => {
          const el = document.getElementById("status")!;
          return { cls: el.getAttribute("class"), text: el.textContent };
        });
        expect(seen, `at ${step.at} ms`).toEqual({ cls: step.expectClass, text: step.expectText });
      }
    }
  });

  /** Raises a notice through the open action and waits (in real time; the
   * page's clock stands still) until the notice carries it. */
  async function raise(step: { raise: "info" } | { raise: "error"; error?: string }) {
    const path = step.raise === "info" ? "/docs/no-pages.pdf" : "/docs/missing.pdf";
    const hostError = step.raise === "error" ? step.error : undefined;
    s.host.failWith = (call) => (call.command === "open_document" ? hostError : undefined);
    s.host.openAnswers.push(path);
    const noticeCount = () =>
      s.page.evaluate(() => (window as unknown as { noticeCount: number }).noticeCount);
    const before = await noticeCount();
    await s.page.click("#open-btn");
    await expect.poll(noticeCount).toBe(before + 1);
  }
});
