import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { makePdf, LETTER } from "./fixtures";
import { openPage, type PageSession } from "./harness";
import { chooseInPicker, openLoaded, pasteData, readItems, rectOf, saveThroughUi } from "./actions";
import { makeJpeg, makePng, png } from "./pictures";
import { wordsOf } from "../support/poppler";
import { notAPicture } from "../support/notices";

let s: PageSession;
let threePages: Uint8Array;

beforeAll(async () => {
  s = await openPage();
  threePages = await makePdf([LETTER, LETTER, LETTER]);
  await openLoaded(s, threePages);
});
afterAll(async () => {
  await s?.close();
});

/** A fresh copy of the document, with the column scrolled to the top. */
async function reopen() {
  await openLoaded(s, threePages);
  await s.page.evaluate(() => (document.getElementById("viewport")!.scrollTop = 0));
}

async function addImage(buffer: Buffer, name = "pic.png", mimeType = "image/png") {
  await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [{ name, mimeType, buffer }]);
}

/** Sets the colour control as its picker would: a new value and an input event. */
async function setColour(value: string) {
  await s.page.$eval(
    "#text-color",
    (el, v) => {
      (el as HTMLInputElement).value = v;
      el.dispatchEvent(new Event("input", { bubbles: true }));
    },
    value,
  );
}

/** Selects everything in the edited text, as select-all does. */
async function selectWholeItem() {
  await s.page.evaluate(() => getSelection()!.selectAllChildren(document.activeElement!));
}

/** The text item's height with its handle hidden (nothing selected). */
async function deselectedHeight() {
  const layer = await rectOf(s.page, ".layer");
  await s.page.mouse.click(layer.x + 500, layer.y + 600);
  return s.page.$eval(".annotation.text", (el) => (el as HTMLElement).offsetHeight);
}

/** CSS px per point of a Letter page at the fit width 1000. */
const FIT = 1000 / 612;

const statusText = () => s.page.locator("#status").textContent();
const statusClass = () => s.page.locator("#status").getAttribute("class");

describe("text items", () => {
  beforeEach(reopen);

  it('"+ Text" places a selected, focused, editing item at 40, 40 with "Type here" selected', async () => {
    await s.page.click("#add-text-btn");
    const [item] = await readItems(s.page);
    expect(item).toMatchObject({
      kind: "text",
      page: 0,
      left: "40px",
      top: "40px",
      fontPt: 12,
      color: "rgb(17, 17, 17)",
      selected: true,
      editing: true,
      focused: true,
      text: "Type here",
      children: ["text-body", "handle delete"],
    });
    expect(await s.page.evaluate(() => window.getSelection()!.toString())).toBe("Type here");
    // The web view keeps the text plain; the delete handle is beside it, not in it.
    expect(
      await s.page.$eval(".annotation .text-body", (el) => (el as HTMLElement).contentEditable),
    ).toBe("plaintext-only");
    const handle = await s.page.$eval(".annotation .handle.delete", (h) => ({
      text: h.textContent,
      title: (h as HTMLElement).title,
      editable: (h as HTMLElement).isContentEditable,
    }));
    expect(handle).toEqual({ text: "\u00d7", title: "Delete", editable: false });
  });

  it("goes onto the page nearest the middle of the viewport", async () => {
    await s.page.evaluate(() => {
      const second = document.querySelectorAll<HTMLElement>("#pages .page")[1]!;
      const viewport = document.getElementById("viewport")!;
      viewport.scrollTop = second.offsetTop + second.offsetHeight / 2 - viewport.clientHeight / 2;
    });
    await s.page.click("#add-text-btn");
    expect((await readItems(s.page))[0]).toMatchObject({ page: 1, left: "40px", top: "40px" });
  });

  it("typing replaces the placeholder; Enter is a newline in the text, the handle stays", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("Hello");
    await s.page.keyboard.press("Enter");
    await s.page.keyboard.type("World");
    const [item] = await readItems(s.page);
    expect(item!.text).toBe("Hello\nWorld");
    // The text is plain text: no <br>, no block element.
    expect(item!.tags).toEqual([]);
    expect(item!.children.at(-1)).toBe("handle delete");
    // Two lines shown once the handle is hidden: two line heights of 1.25 × 12 pt.
    expect(await deselectedHeight()).toBe(Math.round(2 * 1.25 * 12 * FIT));
  });

  it("a line break typed at the end and then text, and Shift+Enter, are newlines too", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("a");
    await s.page.keyboard.press("Enter");
    await s.page.keyboard.press("Enter");
    await s.page.keyboard.type("b");
    await s.page.keyboard.press("Shift+Enter");
    await s.page.keyboard.type("c");
    const [item] = await readItems(s.page);
    expect(item!.text).toBe("a\n\nb\nc");
    expect(item!.tags).toEqual([]);
    expect(await deselectedHeight()).toBe(Math.round(4 * 1.25 * 12 * FIT));
  });

  it("select-all and delete empties the text but keeps the handle; typing then works", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("abc");
    await selectWholeItem();
    await s.page.keyboard.press("Backspace");
    let [item] = await readItems(s.page);
    expect(item!.text).toBe("");
    expect(item!.children.at(-1)).toBe("handle delete");
    await s.page.keyboard.type("xyz");
    await selectWholeItem();
    await s.page.keyboard.type("Q");
    [item] = await readItems(s.page);
    expect(item!.text).toBe("Q");
    expect(item!.children.filter((c) => c === "handle delete")).toHaveLength(1);
    expect(item!.children.at(-1)).toBe("handle delete");
  });

  it("the saved text is the text shown: its lines, no handle glyph", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("Hello");
    await s.page.keyboard.press("Enter");
    await s.page.keyboard.type("World");
    await s.page.keyboard.press("Enter"); // a line break at the very end draws nothing
    s.host.saveAnswers.push("/docs/out.pdf");
    expect(await saveThroughUi(s.page)).toMatch(/^Saved to/);
    const words = wordsOf(s.host.files.get("/docs/out.pdf")!).filter((w) => w.page === 0);
    const ours = words.filter((w) => !/^(Page|1)$/.test(w.text));
    expect(ours.map((w) => w.text)).toEqual(["Hello", "World"]);
    // One line apart: 1.25 × 12 pt.
    expect(ours[1]!.yMin - ours[0]!.yMin).toBeCloseTo(15, 1);
  });

  it("formatting keys and commands leave the text plain", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.press("Control+B");
    await s.page.keyboard.type("ab");
    await s.page.evaluate(() => {
      document.execCommand("bold");
      document.execCommand("insertHTML", false, "<b>c</b><div>d</div>");
    });
    const [item] = await readItems(s.page);
    // Markup arrives as the text it shows: a block is a line of its own.
    expect(item!.text).toBe("abc\nd");
    expect(item!.tags).toEqual([]);
  });

  it("copy and cut take the text alone; cut keeps the handle", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("abc");
    const clipboard = () => s.page.evaluate(() => navigator.clipboard.readText());
    await selectWholeItem();
    await s.page.keyboard.press("Control+C");
    expect(await clipboard()).toBe("abc");
    await s.page.evaluate(() => navigator.clipboard.writeText(""));
    await s.page.keyboard.press("Control+X");
    expect(await clipboard()).toBe("abc");
    const [item] = await readItems(s.page);
    expect(item!.text).toBe("");
    expect(item!.children.at(-1)).toBe("handle delete");
  });

  it("a paste of rich text arrives as plain text", async () => {
    await s.page.click("#add-text-btn");
    await pasteData(s.page, {
      "text/html": "<b>bold</b><div>block</div>",
      "text/plain": "one\r\ntwo",
    });
    const [item] = await readItems(s.page);
    expect(item!.text).toBe("one\ntwo");
    expect(item!.tags).toEqual([]);
  });

  it("a size of 12.5 gives 12.5 pt and the control then shows 13; the colour follows", async () => {
    await s.page.fill("#font-size", "12.5");
    await s.page.click("#add-text-btn");
    let [item] = await readItems(s.page);
    expect(item!.fontPt).toBe(12.5);
    expect(parseFloat(item!.fontSize)).toBeCloseTo(12.5 * FIT, 3);
    expect(await s.page.inputValue("#font-size")).toBe("13");
    // The text is still selected: the controls apply to it.
    await s.page.fill("#font-size", "30");
    await setColour("#00ff00");
    [item] = await readItems(s.page);
    expect(item).toMatchObject({ fontPt: 30, color: "rgb(0, 255, 0)" });
  });

  it("a size control with no usable number gives 12 pt and shows 12", async () => {
    await s.page.fill("#font-size", "");
    await s.page.click("#add-text-btn");
    expect((await readItems(s.page))[0]!.fontPt).toBe(12);
    expect(await s.page.inputValue("#font-size")).toBe("12");
  });

  it("a double click re-enters editing; a press beside it ends editing and selects none", async () => {
    await s.page.click("#add-text-btn");
    const layer = await rectOf(s.page, ".layer");
    await s.page.mouse.click(layer.x + 400, layer.y + 400);
    let [item] = await readItems(s.page);
    expect(item).toMatchObject({ selected: false, editing: false, focused: false });
    const box = await rectOf(s.page, ".annotation.text");
    await s.page.mouse.dblclick(box.x + 10, box.y + box.height / 2);
    [item] = await readItems(s.page);
    expect(item).toMatchObject({ selected: true, editing: true, focused: true });
  });
});

describe("picture items", () => {
  beforeEach(reopen);

  it("an 800 × 400 PNG is shown 220 × 110 at 40, 40, selected", async () => {
    await addImage(makePng(800, 400));
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    const [item] = await readItems(s.page);
    expect(item).toMatchObject({
      kind: "image",
      page: 0,
      left: "40px",
      top: "40px",
      selected: true,
      children: ["IMG", "handle delete", "handle resize"],
    });
    expect(parseFloat(item!.width)).toBeCloseTo(220, 3);
    expect(parseFloat(item!.height)).toBeCloseTo(110, 3);
  });

  it("a JPEG on a narrow page is half the page wide", async () => {
    const narrow = await makePdf([{ width: 200, height: 400 }]);
    await openLoaded(s, narrow, "/docs/narrow.pdf");
    await addImage(await makeJpeg(s.page, 300, 200), "p.jpg", "image/jpeg");
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    const layerWidth = await s.page.$eval(".layer", (l) => l.clientWidth);
    const [item] = await readItems(s.page);
    const width = Math.min(220, layerWidth / 2);
    expect(parseFloat(item!.width)).toBeCloseTo(width, 1);
    expect(parseFloat(item!.height)).toBeCloseTo(width / 1.5, 1);
  });

  it("the same picture chosen twice gives two items", async () => {
    const picture = makePng(40, 20);
    await addImage(picture);
    await addImage(picture);
    await s.page.waitForFunction(
      () => document.querySelectorAll('.annotation.image[data-loaded="true"]').length === 2,
    );
    const items = await readItems(s.page);
    expect(items.map((i) => i.selected)).toEqual([false, true]);
  });

  it.each([
    ["a broken PNG", "broken.png", "image/png", makePng(8, 8).subarray(0, 40)],
    ["JPEG-typed bytes that are no picture", "x.jpg", "image/jpeg", Buffer.from("not a jpeg")],
  ])("%s gives the error notice and no item", async (_name, name, mimeType, buffer) => {
    const errors: string[] = [];
    const onConsole = (m: { type(): string; text(): string }) => {
      if (m.type() === "error") errors.push(m.text());
    };
    s.page.on("console", onConsole);
    await addImage(buffer, name, mimeType);
    await s.page.waitForFunction(() =>
      document.getElementById("status")!.className.includes("error"),
    );
    expect(await statusText()).toBe(notAPicture(name));
    expect(await statusClass()).toBe("status show error");
    expect(await readItems(s.page)).toEqual([]);
    s.page.off("console", onConsole);
    // Chromium itself may log the failed image load; our code logs nothing.
    expect(errors.filter((e) => !e.includes("Failed to load resource"))).toEqual([]);
  });
});

describe("selection and the toolbar", () => {
  beforeEach(reopen);

  it("selecting a picture leaves the controls alone, and they then change no item", async () => {
    await setColour("#111111");
    await s.page.fill("#font-size", "22");
    await s.page.click("#add-text-btn");
    await addImage(makePng(100, 50));
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    await s.page.fill("#font-size", "40");
    await setColour("#ff0000");
    const image = await rectOf(s.page, ".annotation.image");
    await s.page.mouse.click(image.x + 20, image.y + 20);
    expect(await s.page.inputValue("#font-size")).toBe("40");
    expect(await s.page.inputValue("#text-color")).toBe("#ff0000");
    const [text] = await readItems(s.page);
    expect(text).toMatchObject({ fontPt: 22, color: "rgb(17, 17, 17)" });
    await s.page.click("#add-text-btn");
    expect((await readItems(s.page))[2]).toMatchObject({
      fontPt: 40,
      color: "rgb(255, 0, 0)",
    });
  });

  it("a press on the gap between pages selects none; a press on the toolbar keeps the selection", async () => {
    await addImage(makePng(100, 50));
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    await s.page.mouse.click(5, 20); // the toolbar's brand corner
    expect((await readItems(s.page))[0]!.selected).toBe(true);
    // Scroll the gap between pages 1 and 2 into view and press it.
    await s.page.evaluate(() => {
      const first = document.querySelector<HTMLElement>("#pages .page")!;
      document.getElementById("viewport")!.scrollTop = first.offsetHeight - 200;
    });
    const first = await rectOf(s.page, "#pages .page");
    await s.page.mouse.click(first.x + 100, first.y + first.height + 10);
    expect((await readItems(s.page))[0]!.selected).toBe(false);
  });

  it("a press on blank paper ends the typing: no focus and no caret left in the text", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("Done");
    const page = await rectOf(s.page, "#pages .page");
    await s.page.mouse.click(page.x + page.width - 40, page.y + page.height / 2);
    expect(
      await s.page.evaluate(() => {
        const sel = document.getSelection();
        const at = sel?.anchorNode;
        const holder = at instanceof Element ? at : at?.parentElement;
        return {
          focused: document.activeElement?.closest(".annotation") !== null,
          caret: sel !== null && sel.rangeCount > 0 && !!holder?.closest(".annotation"),
        };
      }),
    ).toEqual({ focused: false, caret: false });
  });
});

describe("ids", () => {
  it("keep counting after a second document", async () => {
    await reopen();
    await s.page.click("#add-text-btn");
    await addImage(makePng(10, 10));
    const before = (await readItems(s.page)).map((i) => i.id);
    await reopen();
    expect(await readItems(s.page)).toEqual([]);
    await s.page.click("#add-text-btn");
    const [after] = await readItems(s.page);
    expect(before[1]).toBe(before[0]! + 1);
    expect(after!.id).toBe(before[1]! + 1);
  });
});
