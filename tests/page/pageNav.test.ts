// Moving through the pages: the toolbar's page box, Page Up, Page Down, Home
// and End, and the current page told to screen readers once it changes.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import { insertText, openLoaded, readItems, statusText } from "./actions";
import { LETTER, makePdf } from "./fixtures";

const s = sharedSession();
let fivePages: Uint8Array;

beforeAll(async () => {
  fivePages = await makePdf([LETTER, LETTER, LETTER, LETTER, LETTER]);
});

beforeEach(async () => {
  await s.page.setViewportSize({ width: 1200, height: 850 });
  await openLoaded(s, fivePages);
  await s.page.keyboard.press("Control+0");
  // Nothing focused: the keys are the window's.
  await s.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
});

/** What the box shows, where the column is, and where each page's top is in it. */
function place() {
  return s.page.evaluate(async () => {
    // The box follows the scroll once a frame.
    await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
    const viewport = document.getElementById("viewport")!;
    const pages = Array.from(document.querySelectorAll<HTMLElement>("#pages .page"));
    return {
      box: (document.getElementById("page-input") as HTMLInputElement).value,
      count: document.getElementById("page-count")!.textContent,
      scrollTop: viewport.scrollTop,
      maxScroll: viewport.scrollHeight - viewport.clientHeight,
      viewHeight: viewport.clientHeight,
      /** Where each page's top is seen, from the view's top edge. */
      tops: pages.map((p) => p.offsetTop - viewport.scrollTop),
    };
  });
}

/** Scrolls the column to `y` and waits a frame for its scroll event. */
const scrollTo = (y: number) =>
  s.page.evaluate(async (top) => {
    document.getElementById("viewport")!.scrollTop = top;
    await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
  }, y);

describe("the page box", () => {
  it("shows the page most in view of the count, and goes to a typed page", async () => {
    expect(await place()).toMatchObject({ box: "1", count: "/ 5", scrollTop: 0 });
    await s.page.fill("#page-input", "4");
    await s.page.press("#page-input", "Enter");
    const at = await place();
    expect(at.box).toBe("4");
    // Page 4 from its top: the gap above it just in view.
    expect(at.tops[3]).toBe(20);
    // Scrolling on by hand: the box follows.
    await scrollTo(at.scrollTop - 1000);
    expect((await place()).box).toBe("3");
  });

  it("a number out of range or not a number gets a plain message; the box goes back", async () => {
    await s.page.fill("#page-input", "2");
    await s.page.press("#page-input", "Enter");
    const before = await place();
    const cases: [string, string][] = [
      ["9", "There is no page 9. Type a number from 1 to 5."],
      ["0", "There is no page 0. Type a number from 1 to 5."],
      ["two", "“two” is not a page number. Type a number from 1 to 5."],
      ["", "Type a number from 1 to 5, then Enter."],
    ];
    for (const [typed, message] of cases) {
      await s.page.fill("#page-input", typed);
      await s.page.press("#page-input", "Enter");
      expect(await statusText(s.page), typed).toBe(message);
      const after = await place();
      expect(after.box, typed).toBe("2");
      expect(after.scrollTop, typed).toBe(before.scrollTop);
    }
  });

  it("what is typed and left, or dropped with Escape, is put back without moving", async () => {
    await s.page.fill("#page-input", "5");
    await s.page.press("#page-input", "Escape");
    expect(await place()).toMatchObject({ box: "1", scrollTop: 0 });
    await s.page.fill("#page-input", "5");
    await s.page.focus("#zoom-input");
    expect(await place()).toMatchObject({ box: "1", scrollTop: 0 });
  });

  it("follows a zoom step: the page in view stays the page shown", async () => {
    await s.page.fill("#page-input", "3");
    await s.page.press("#page-input", "Enter");
    await s.page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await s.page.keyboard.press("Control+Minus");
    await s.page.keyboard.press("Control+Minus");
    expect((await place()).box).toBe("3");
  });
});

describe("the page keys", () => {
  it("Page Down reads on by pages, or by screens through a page taller than the view; Page Up back; Home and End go to the ends", async () => {
    // At fit width a letter page (1294 px) is taller than the view.
    const start = await place();
    expect(start.tops[0]! - start.viewHeight).toBeLessThan(start.tops[1]! - 2 * start.viewHeight);
    await s.page.keyboard.press("PageDown");
    const screen = await place();
    expect(screen.scrollTop).toBeGreaterThan(0.8 * start.viewHeight);
    expect(screen.scrollTop).toBeLessThanOrEqual(start.viewHeight);
    await s.page.keyboard.press("PageDown");
    expect((await place()).tops[1]).toBe(20); // page 2 from its top
    await s.page.keyboard.press("PageUp");
    await s.page.keyboard.press("PageUp");
    expect((await place()).scrollTop).toBe(0);
    await s.page.keyboard.press("End");
    const end = await place();
    expect(end).toMatchObject({ box: "5", scrollTop: end.maxScroll });
    await s.page.keyboard.press("Home");
    expect(await place()).toMatchObject({ box: "1", scrollTop: 0 });
  });

  it("at fit page, Page Down and Page Up turn whole pages", async () => {
    await s.page.click("#fit-page-btn");
    await s.page.evaluate(() => (document.activeElement as HTMLElement).blur());
    for (const page of [2, 3, 4]) {
      await s.page.keyboard.press("PageDown");
      const at = await place();
      expect(at.box).toBe(String(page));
      expect(at.tops[page - 1]).toBe(20);
    }
    await s.page.keyboard.press("PageUp");
    expect((await place()).box).toBe("3");
  });

  it("are the text's own in a box or a text being edited, and the window's with an item only selected", async () => {
    await insertText(s.page, 0, 100, 200, ["Here"]);
    const { scrollTop } = await place();
    // The focus is in the text of the item being edited.
    expect(
      await s.page.evaluate(
        () =>
          document.activeElement!.closest(".annotation")?.classList.contains("editing") ?? false,
      ),
    ).toBe(true);
    // Being edited: Home moves the caret, the column stays.
    await s.page.keyboard.press("Home");
    await s.page.keyboard.insertText("X");
    expect((await place()).scrollTop).toBe(scrollTop);
    expect((await readItems(s.page))[0]).toMatchObject({ text: "XHere" });
    await s.page.focus("#zoom-input");
    await s.page.keyboard.press("End");
    expect((await place()).scrollTop).toBe(scrollTop);
    // The text selected, not edited: the keys move through the pages.
    await s.page.click(".annotation.text");
    await s.page.keyboard.press("Escape");
    await s.page.keyboard.press("End");
    expect((await place()).box).toBe("5");
  });
});

describe("the current page for screen readers", () => {
  /** The announcer's texts as they change, from now on. */
  const recordAnnouncements = () =>
    s.page.evaluate(() => {
      const el = document.getElementById("page-announcer")!;
      const seen: string[] = [];
      (window as unknown as { announced: string[] }).announced = seen;
      new MutationObserver(() => seen.push(el.textContent ?? "")).observe(el, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
  const announced = () =>
    s.page.evaluate(() => (window as unknown as { announced: string[] }).announced);

  it("is a polite live region, told only when the page changes and once the scrolling stops", async () => {
    const region = await s.page.evaluate(() => {
      const el = document.getElementById("page-announcer")!;
      return [el.getAttribute("aria-live"), el.textContent];
    });
    expect(region).toEqual(["polite", ""]); // the opening is not told as a page change
    await recordAnnouncements();
    // Scrolling within page 1: nothing to tell.
    for (const y of [100, 300, 500, 200]) await scrollTo(y);
    // Through page 2 to page 4 at once: told as page 4 alone.
    const { tops } = await place();
    await scrollTo(tops[1]!);
    await scrollTo(tops[3]!);
    await s.page.waitForFunction(
      () => document.getElementById("page-announcer")!.textContent === "Page 4 of 5",
    );
    // Within page 4 again: nothing more.
    await scrollTo(tops[3]! + 200);
    await s.page.keyboard.press("Home");
    await s.page.waitForFunction(
      () => document.getElementById("page-announcer")!.textContent === "Page 1 of 5",
    );
    expect(await announced()).toEqual(["Page 4 of 5", "Page 1 of 5"]);
  });
});
