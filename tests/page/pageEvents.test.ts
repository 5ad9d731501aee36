// The page's own events, as a listener inside the page receives them: what an
// opening announces, and one "items-changed" for every change a user makes
// to the items, with the changed item's id and what changed. A recorder
// installed before the page's script runs logs every event of these names that
// the page dispatches.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { LETTER, makePdf } from "./fixtures";
import { openPage, type PageSession } from "./harness";
import { chooseInPicker, openLoaded, pasteData, readItems, rectOf } from "./actions";
import { makePng, png } from "./pictures";

interface Logged {
  type: string;
  detail: Record<string, unknown> | null;
}

let s: PageSession;
let threePages: Uint8Array;

beforeAll(async () => {
  s = await openPage();
  await s.page.addInitScript(() => {
    const names = new Set(["document-opened", "page-laid-out", "document-reset", "items-changed"]);
    const log: unknown[] = [];
    (window as unknown as { pageEvents: unknown[] }).pageEvents = log;
    const dispatch = EventTarget.prototype.dispatchEvent;
    EventTarget.prototype.dispatchEvent = function (event: Event) {
      if (event instanceof CustomEvent && names.has(event.type)) {
        const detail = event.detail as Record<string, unknown> | undefined;
        let copy: Record<string, unknown> | null = null;
        if (detail) {
          copy = { ...detail };
          if (detail.layer instanceof HTMLElement) {
            // Which page's layer it is, and whether it is in the column yet.
            const layers = Array.from(document.querySelectorAll("#pages .layer"));
            copy.layer = { index: layers.indexOf(detail.layer), shown: detail.layer.isConnected };
          }
        }
        log.push({ type: event.type, detail: copy });
      }
      return dispatch.call(this, event);
    };
  });
  await s.page.reload();
  threePages = await makePdf([LETTER, LETTER, LETTER]);
});
afterAll(async () => {
  await s?.close();
});

/** Takes the events logged so far and empties the log. */
function takeEvents(): Promise<Logged[]> {
  return s.page.evaluate(() => {
    const log = (window as unknown as { pageEvents: Logged[] }).pageEvents;
    return log.splice(0, log.length);
  });
}

describe("an opening", () => {
  it("announces the reset, each page in order with its shown layer, then the document", async () => {
    await openLoaded(s, threePages, "/docs/three.pdf");
    const pages = [0, 1, 2].map((i) => ({
      type: "page-laid-out",
      detail: { pageIndex: i, layer: { index: i, shown: true }, size: { width: 612, height: 792 } },
    }));
    expect(await takeEvents()).toEqual([
      { type: "document-reset", detail: null },
      ...pages,
      { type: "document-opened", detail: { path: "/docs/three.pdf", pageCount: 3 } },
    ]);
  });

  it("clears the items on a reset without announcing each of them", async () => {
    await openLoaded(s, threePages);
    await s.page.click("#add-text-btn");
    await takeEvents();
    await openLoaded(s, threePages);
    expect(await readItems(s.page)).toEqual([]);
    const types = (await takeEvents()).map((e) => e.type);
    expect(types).not.toContain("items-changed");
    expect(types[0]).toBe("document-reset");
  });
});

/** Adds an 800 × 400 picture from the toolbar and waits until it is sized. */
async function addPicture() {
  await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
    png("wide.png", makePng(800, 400)),
  ]);
  await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
}

/** Adds a text item, being edited with "Type here" selected. */
async function addText() {
  await s.page.click("#add-text-btn");
}

/** Adds a text item and leaves it selected but not being edited. */
async function addIdleText() {
  await s.page.click("#add-text-btn");
  await s.page.$eval(".annotation.text .text-body", (el) => (el as HTMLElement).blur());
}

async function drag(selector: string, dx: number, dy: number) {
  const box = await rectOf(s.page, selector);
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await s.page.mouse.move(x, y);
  await s.page.mouse.down();
  await s.page.mouse.move(x + dx, y + dy, { steps: 4 });
  await s.page.mouse.up();
}

/** Sets a toolbar control as its own input would: a value and an input event. */
async function setControl(selector: string, value: string) {
  await s.page.$eval(
    selector,
    (el, v) => {
      (el as HTMLInputElement).value = v;
      el.dispatchEvent(new Event("input", { bubbles: true }));
    },
    value,
  );
}

/** Replaces the edited text's selection through a paste of `text`. */
async function paste(text: string) {
  await pasteData(s.page, { "text/plain": text });
}

type Act = () => Promise<unknown>;

/** Each case: what sets the scene (not announced), what the user does, the
 * kind of the one item on the page, and the changes announced for it in order. */
const cases: [string, Act | null, Act, "text" | "image", string[]][] = [
  ["adding a text", null, () => s.page.click("#add-text-btn"), "text", ["add"]],
  ["typing two letters", addText, () => s.page.keyboard.type("Hi"), "text", ["text", "text"]],
  ["a line break", addText, () => s.page.keyboard.press("Enter"), "text", ["text"]],
  ["a paste", addText, () => paste("pasted\r\nlines"), "text", ["text"]],
  [
    "deleting the whole text",
    addText,
    async () => {
      await s.page.evaluate(() => getSelection()!.selectAllChildren(document.activeElement!));
      await s.page.keyboard.press("Backspace");
    },
    "text",
    ["text"],
  ],
  ["a new font size", addIdleText, () => setControl("#font-size", "30"), "text", ["fontSize"]],
  ["the same font size again", addIdleText, () => setControl("#font-size", "16"), "text", []],
  ["a new colour", addIdleText, () => setControl("#text-color", "#cc0000"), "text", ["color"]],
  ["the same colour again", addIdleText, () => setControl("#text-color", "#111111"), "text", []],
  ["dragging a text", addIdleText, () => drag(".annotation.text", 30, 20), "text", ["move"]],
  [
    "a press on a text without moving",
    addIdleText,
    () => drag(".annotation.text", 0, 0),
    "text",
    [],
  ],
  ["adding a picture", null, addPicture, "image", ["add", "picture-loaded"]],
  ["dragging a picture", addPicture, () => drag(".annotation.image", -15, 25), "image", ["move"]],
  ["resizing a picture", addPicture, () => drag(".handle.resize", 40, 0), "image", ["resize"]],
  ["the delete handle", addPicture, () => s.page.click(".handle.delete"), "image", ["delete"]],
  ["the Delete key", addPicture, () => s.page.keyboard.press("Delete"), "image", ["delete"]],
  [
    "a file the web view cannot show is refused before anything is placed",
    null,
    async () => {
      await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
        png("broken.png", makePng(8, 8).subarray(0, 40)),
      ]);
      await s.page.waitForSelector("#status.show.error");
    },
    "image",
    [],
  ],
];

/** The id of the one item on the page, if there is one. */
function itemId(): Promise<number | null> {
  return s.page.evaluate(() => {
    const el = document.querySelector<HTMLElement>(".annotation");
    return el ? Number(el.dataset.itemId) : null;
  });
}

describe("items-changed", () => {
  beforeEach(async () => {
    await openLoaded(s, threePages);
    await s.page.$eval("#font-size", (el) => ((el as HTMLInputElement).value = "16"));
    await s.page.$eval("#text-color", (el) => ((el as HTMLInputElement).value = "#111111"));
  });

  it.each(cases)("%s", async (_name, arrange, act, itemType, kinds) => {
    await arrange?.();
    const before = await itemId();
    await takeEvents();
    await act();
    const changes = (await takeEvents()).filter((e) => e.type === "items-changed");
    // An item added and taken away again is known by its events alone.
    const id = before ?? (await itemId()) ?? changes[0]?.detail?.id;
    if (kinds.length > 0) expect(id).toEqual(expect.any(Number));
    expect(changes.map((e) => e.detail)).toEqual(
      kinds.map((kind) => expect.objectContaining({ kind, id, itemType, source: "user" })),
    );
  });

  it("carries the change itself, and undo's changes say they come from the history", async () => {
    await addIdleText();
    await takeEvents();
    await drag(".annotation.text", 30, 20);
    const [moved] = (await takeEvents()).filter((e) => e.type === "items-changed");
    const { before, after } = moved!.detail as Record<string, { left: number; top: number }>;
    // In page units: 30 and 20 CSS px of a Letter page shown 1000 px wide.
    const k = 612 / 1000;
    expect(after!.left - before!.left).toBeCloseTo(30 * k, 9);
    expect(after!.top - before!.top).toBeCloseTo(20 * k, 9);
    await s.page.click("#undo-btn");
    const undone = (await takeEvents()).filter((e) => e.type === "items-changed");
    expect(undone.map((e) => e.detail)).toEqual([
      { ...moved!.detail, before: after, after: before, source: "history" },
    ]);
  });
});
