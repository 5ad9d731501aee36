// The editor by keyboard and as a screen reader reads it: the names of the
// document, its pages and items, the notice line as a live region, Tab through
// the items in reading order, arrows that move the selected item (one undo
// step per run of presses), Ctrl+arrows that resize a picture, Delete, and a
// whole open → text → save without the mouse.
import { beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import {
  chooseInPicker,
  insertImage,
  insertText,
  openLoaded,
  pressBesideItems,
  readItems,
  settled,
  statusText,
} from "./actions";
import { makePng, png } from "./pictures";
import { LOADED, savedTo } from "../support/notices";
import { wordsOf } from "../support/poppler";

const s = sharedSession();

const press = (key: string) => s.page.keyboard.press(key);

/** The accessible name of the element holding the keyboard focus (its label or text). */
const focusedName = () =>
  s.page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el?.getAttribute("aria-label") ?? el?.textContent?.trim() ?? "";
  });

/** Adds an 800 × 400 picture from the toolbar (shown 220 × 110 at 40, 40 on page 1). */
async function addPicture() {
  await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
    png("wide.png", makePng(800, 400)),
  ]);
  await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
}

/** A text from the toolbar, typed into and left (not focused, not selected). */
async function addTypedText(text: string) {
  await s.page.click("#add-text-btn");
  await s.page.keyboard.insertText(text);
  await pressBesideItems(s.page);
}

/** Tabs from the "Save As…" button (the last control before the pages) until
 * `name` has the focus. */
async function tabTo(name: string) {
  await s.page.focus("#save-btn");
  for (let i = 0; i < 20; i++) {
    await press("Tab");
    if ((await focusedName()) === name) return;
  }
  throw new Error(`Tab never reached ${name}`);
}

describe("what a screen reader finds", () => {
  beforeEach(async () => {
    await openLoaded(s, s.twoPages, "/docs/form.pdf");
  });

  it("the document's name, its pages as numbered regions, and the notice as a live region", async () => {
    await expect(
      s.page.getByRole("heading", { name: "form.pdf", exact: true }).count(),
    ).resolves.toBe(1);
    expect(await s.page.title()).toBe("form.pdf — Velloria");
    for (const name of ["Page 1 of 2", "Page 2 of 2"]) {
      await expect(s.page.getByRole("region", { name }).count()).resolves.toBe(1);
    }
    const status = s.page.getByRole("status");
    expect(await status.getAttribute("aria-live")).toBe("polite");
    expect(await status.textContent()).toBe(LOADED);

    await addTypedText("Jane");
    await expect(
      s.page.getByRole("heading", { name: "form.pdf, modified", exact: true }).count(),
    ).resolves.toBe(1);
    expect(await s.page.title()).toBe("form.pdf (modified) — Velloria");
  });

  it("each item by its kind and the start of its text, and the name follows edits and undo", async () => {
    await addPicture();
    await s.page.click("#add-text-btn");
    await s.page.keyboard.insertText("Jane Doe");
    await press("Enter");
    await s.page.keyboard.insertText("12 Main Street, Springfield, in the county of Nowhere");
    await pressBesideItems(s.page);
    const long = "Text: Jane Doe 12 Main Street, Springfield, in";
    const region = s.page.getByRole("region", { name: "Page 1 of 2" });
    const snapshot = await region.ariaSnapshot();
    const lines = snapshot.split("\n");
    expect(lines.findIndex((l) => l.includes('img "Picture"'))).toBe(1);
    expect(lines.findIndex((l) => l.includes(`textbox "${long}"`))).toBe(2);
    // The handles are for the pointer: a reader does not meet them.
    expect(snapshot).not.toContain("×");

    await tabTo(long);
    await press("Control+a");
    await s.page.keyboard.insertText("Ann");
    await expect(s.page.getByRole("textbox", { name: "Text: Ann" }).count()).resolves.toBe(1);
    await pressBesideItems(s.page);
    await press("Control+z");
    await expect(
      s.page.getByRole("textbox", { name: /^Text: Jane Doe 12 Main/ }).count(),
    ).resolves.toBe(1);
  });
});

describe("Tab", () => {
  beforeEach(async () => {
    await openLoaded(s, s.twoPages);
  });

  it("meets the items page by page, top to bottom, then left to right; drawing order stays", async () => {
    // Placed in an order of their own: page 2 first, then page 1.
    await insertText(s.page, 1, 300, 200, ["B right"]);
    await insertText(s.page, 1, 50, 400, ["C lower"]);
    await insertText(s.page, 1, 50, 200, ["A left"]);
    await insertImage(s.page, 0, 300, 300, png("p.png", makePng(80, 40)));
    await insertText(s.page, 0, 320, 310, ["over the picture"]);
    await insertText(s.page, 0, 100, 100, ["top"]);
    await pressBesideItems(s.page);

    const forward = ["Text: top", "Picture", "Text: over the picture", "Text: A left"];
    const expected = [...forward, "Text: B right", "Text: C lower"];
    await s.page.focus("#save-btn");
    const met: string[] = [];
    for (let i = 0; i < expected.length; i++) {
      await press("Tab");
      met.push(await focusedName());
    }
    expect(met).toEqual(expected);
    const back: string[] = [];
    for (let i = 0; i < expected.length - 1; i++) {
      await press("Shift+Tab");
      back.push(await focusedName());
    }
    expect(back).toEqual(expected.slice(0, -1).reverse());
    await press("Shift+Tab");
    expect(await focusedName()).toBe("Save As…");

    // The text placed over the picture after it is still drawn over it.
    const onTop = await s.page.evaluate(() => {
      const item = document.querySelectorAll<HTMLElement>(".annotation.image")[0]!;
      const r = item.getBoundingClientRect();
      const el = document.elementFromPoint(r.left + 30, r.top + 15);
      const hit = el?.closest(".annotation");
      return (hit?.querySelector(".text-body") ?? hit)?.getAttribute("aria-label");
    });
    expect(onTop).toBe("Text: over the picture");
  });

  it("keeps the reading order after a move, and a moved text keeps its focus", async () => {
    await insertText(s.page, 0, 100, 100, ["first"]);
    await insertText(s.page, 0, 100, 130, ["second"]);
    await pressBesideItems(s.page);
    await tabTo("Text: second");
    await press("Shift+ArrowUp");
    await press("Shift+ArrowUp");
    await press("Shift+ArrowUp"); // level with "first", which was placed before it
    await press("Shift+ArrowUp"); // above it
    expect(await focusedName()).toBe("Text: second");
    const order = await s.page.$$eval(".annotation", (els) =>
      els.map((el) => (el.querySelector(".text-body") ?? el).getAttribute("aria-label")),
    );
    expect(order).toEqual(["Text: second", "Text: first"]);
  });
});

describe("the selected item by keyboard", () => {
  beforeEach(async () => {
    await openLoaded(s, s.twoPages);
  });

  it("arrows move it by 1 px, Shift by 10, and a run of presses is one undo step", async () => {
    await addTypedText("Jane");
    await tabTo("Text: Jane");
    for (const key of ["ArrowRight", "ArrowRight", "ArrowRight", "Shift+ArrowDown", "ArrowUp"]) {
      await press(key);
    }
    let [item] = await readItems(s.page);
    expect(item).toMatchObject({ left: "43px", top: "49px", text: "Jane", focused: true });
    await press("Control+z");
    [item] = await readItems(s.page);
    // Undone in one step; the keyboard stays on the item.
    expect(item).toMatchObject({ left: "40px", top: "40px", text: "Jane", focused: true });
    await press("Control+y");
    [item] = await readItems(s.page);
    expect(item).toMatchObject({ left: "43px", top: "49px" });
  });

  it("a picture selected by a press moves too, and stops at the page's edge", async () => {
    await addPicture();
    await s.page.click(".annotation.image");
    for (let i = 0; i < 6; i++) await press("Shift+ArrowLeft");
    await press("Shift+ArrowUp");
    expect((await readItems(s.page))[0]).toMatchObject({ left: "0px", top: "30px" });
    // The view did not scroll instead.
    expect(await s.page.$eval("#viewport", (v) => v.scrollTop)).toBe(0);
  });

  it("inside a text being edited the arrows are the caret's", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.insertText("abc");
    await press("ArrowLeft");
    await press("ArrowLeft");
    await s.page.keyboard.insertText("X");
    expect((await readItems(s.page))[0]).toMatchObject({ left: "40px", text: "aXbc" });
    // Escape ends the editing; the text stays selected and the arrows move it.
    await press("Escape");
    await press("ArrowRight");
    expect((await readItems(s.page))[0]).toMatchObject({
      left: "41px",
      text: "aXbc",
      editing: false,
      focused: true,
    });
    // Enter edits again, the caret after the text.
    await press("Enter");
    await s.page.keyboard.insertText("!");
    await press("ArrowRight");
    expect((await readItems(s.page))[0]).toMatchObject({
      left: "41px",
      text: "aXbc!",
      editing: true,
    });
  });

  it("typing into a text reached by Tab goes on after its text", async () => {
    await addTypedText("Jane");
    await tabTo("Text: Jane");
    await s.page.keyboard.type(" Doe");
    expect((await readItems(s.page))[0]).toMatchObject({ text: "Jane Doe", editing: true });
    await expect(s.page.getByRole("textbox", { name: "Text: Jane Doe" }).count()).resolves.toBe(1);
  });

  it("a new text whose focus went and came back (the window left) is still replaced by typing", async () => {
    await s.page.click("#add-text-btn");
    await s.page.$eval(".annotation.text .text-body", (el) => {
      (el as HTMLElement).blur();
      (el as HTMLElement).focus();
    });
    await s.page.keyboard.type("Jane");
    expect((await readItems(s.page))[0]).toMatchObject({ text: "Jane", editing: true });
  });

  it("Ctrl+arrows resize a picture keeping its proportions, one undo step", async () => {
    await addPicture();
    await tabTo("Picture");
    await press("Control+ArrowRight");
    await press("Control+ArrowRight");
    await press("Control+Shift+ArrowDown");
    let [item] = await readItems(s.page);
    expect(item).toMatchObject({ left: "40px", top: "40px", width: "242px", height: "121px" });
    await press("Control+Shift+ArrowLeft");
    [item] = await readItems(s.page);
    expect(item).toMatchObject({ width: "232px", height: "116px" });
    await press("Control+z");
    [item] = await readItems(s.page);
    expect(item).toMatchObject({ width: "220px", height: "110px" });
  });

  it("Ctrl+arrows leave a text alone: it sizes itself to its lines", async () => {
    await addTypedText("Jane");
    await tabTo("Text: Jane");
    const before = await readItems(s.page);
    await press("Control+ArrowRight");
    await press("Control+ArrowDown");
    expect(await readItems(s.page)).toEqual(before);
  });

  it.each(["Delete", "Backspace"])("%s removes the item reached by Tab", async (key) => {
    await addPicture();
    await addTypedText("Jane");
    await tabTo("Text: Jane");
    await press(key);
    expect((await readItems(s.page)).map((it) => it.kind)).toEqual(["image"]);
    await tabTo("Picture");
    await press(key);
    expect(await readItems(s.page)).toEqual([]);
    await press("Control+z");
    expect((await readItems(s.page)).map((it) => it.kind)).toEqual(["image"]);
  });

  it("Delete in a text being edited edits the text", async () => {
    await addTypedText("Jane");
    await tabTo("Text: Jane");
    await press("Enter");
    await press("Backspace");
    expect((await readItems(s.page))[0]).toMatchObject({ text: "Jan", editing: true });
  });
});

describe("keyboard alone", () => {
  it("open, add a text, type, save", async () => {
    s.host.files.set("/docs/claim.pdf", s.twoPages);
    s.host.openAnswers.push("/docs/claim.pdf");
    s.host.saveAnswers.push("/out/claim-done.pdf");
    await s.page.reload();
    await s.page.waitForSelector("#open-btn");

    await press("Tab");
    expect(await focusedName()).toBe("Open PDF…");
    await press("Enter");
    await settled(s.page);
    expect(await statusText(s.page)).toBe(LOADED);

    await press("Tab");
    expect(await focusedName()).toBe("+ Text");
    await press("Enter");
    await s.page.keyboard.type("Signed by keyboard");
    expect(await focusedName()).toBe("Text: Signed by keyboard");

    // Escape leaves the text; Shift+Tab goes back through the toolbar to "Save As…".
    await press("Escape");
    for (let i = 0; i < 10 && (await focusedName()) !== "Save As…"; i++) await press("Shift+Tab");
    expect(await focusedName()).toBe("Save As…");
    await press("Enter");
    await settled(s.page);
    expect(await statusText(s.page)).toBe(savedTo("claim-done.pdf"));
    const words = wordsOf(s.host.files.get("/out/claim-done.pdf")!).map((w) => w.text);
    expect(words.join(" ")).toContain("Signed by keyboard");
  });
});
