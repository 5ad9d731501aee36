// Undo and redo through the page's own controls: every kind of change to an
// item goes back and comes again, the keys act only outside a text being
// edited, the buttons follow the history, and the modified mark follows saves.
import { beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import {
  centreOf,
  chooseInPicker,
  dragBy,
  insertText,
  openLoaded,
  pressBesideItems,
  readItems,
  saveThroughUi,
  settled,
} from "./actions";
import { makePng, png } from "./pictures";

const s = sharedSession();

beforeEach(async () => {
  await openLoaded(s, s.twoPages);
});

/** What a user sees of the items: where, how large, what they say and how. */
async function shown() {
  return (await readItems(s.page)).map((it) => ({
    id: it.id,
    kind: it.kind,
    page: it.page,
    left: it.left,
    top: it.top,
    width: it.kind === "image" ? it.width : "",
    height: it.kind === "image" ? it.height : "",
    fontSize: it.fontSize,
    color: it.color,
    text: it.text,
  }));
}

/** Adds an 800 × 400 picture from the toolbar and waits until it is sized. */
async function addPicture() {
  await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
    png("wide.png", makePng(800, 400)),
  ]);
  await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
}

/** A text placed from the toolbar, typed into and left (one finished session). */
async function addTypedText(text = "Jane") {
  await s.page.click("#add-text-btn");
  await s.page.keyboard.insertText(text);
  await pressBesideItems(s.page);
}

/** Sets the colour control as its picker would: inputs while choosing, then the commit. */
async function chooseColour(values: string[]) {
  await s.page.$eval(
    "#text-color",
    (el, vs) => {
      const input = el as HTMLInputElement;
      for (const v of vs) {
        input.value = v;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      }
      input.dispatchEvent(new Event("change", { bubbles: true }));
    },
    values,
  );
}

const undoKey = () => s.page.keyboard.press("Control+z");
const redoKeys = ["Control+Shift+Z", "Control+y"];

const buttons = () =>
  s.page.evaluate(() => ({
    undo: !(document.getElementById("undo-btn") as HTMLButtonElement).disabled,
    redo: !(document.getElementById("redo-btn") as HTMLButtonElement).disabled,
  }));

const modified = () => s.page.isVisible("#doc-modified");

interface ActionCase {
  name: string;
  /** Puts what the action needs on the page (its own steps are not undone here). */
  prepare: () => Promise<unknown>;
  act: () => Promise<unknown>;
}

const actions: ActionCase[] = [
  {
    name: "adding a text from the toolbar",
    prepare: async () => {},
    act: async () => {
      await s.page.click("#add-text-btn");
      await pressBesideItems(s.page);
    },
  },
  {
    name: "adding a text from the context menu",
    prepare: async () => {},
    act: async () => {
      await insertText(s.page, 1, 120, 200, []);
      await pressBesideItems(s.page);
    },
  },
  { name: "adding a picture", prepare: async () => {}, act: addPicture },
  {
    name: "deleting a picture with the Delete key",
    prepare: addPicture,
    act: async () => {
      await s.page.click(".annotation.image");
      await s.page.keyboard.press("Delete");
    },
  },
  {
    name: "deleting a text with its handle",
    prepare: addTypedText,
    act: async () => {
      await s.page.click(".annotation.text");
      await s.page.click(".annotation.text .handle.delete");
    },
  },
  {
    name: "moving a text",
    prepare: addTypedText,
    act: async () => dragBy(s.page, await centreOf(s.page, ".annotation.text"), 30, 50),
  },
  {
    name: "resizing a picture",
    prepare: addPicture,
    act: async () => dragBy(s.page, await centreOf(s.page, ".handle.resize"), 60, 0),
  },
  {
    name: "an editing session of a text",
    prepare: addTypedText,
    act: async () => {
      await s.page.dblclick(".annotation.text");
      await s.page.keyboard.press("End");
      await s.page.keyboard.type(" Doe");
      await s.page.keyboard.press("Enter");
      await s.page.keyboard.type("2nd line");
      await pressBesideItems(s.page);
    },
  },
  {
    name: "the size of a text",
    prepare: addTypedText,
    act: async () => {
      await s.page.click(".annotation.text");
      await s.page.fill("#font-size", "30");
      await s.page.press("#font-size", "Tab");
      await pressBesideItems(s.page);
    },
  },
  {
    name: "the colour of a text",
    prepare: addTypedText,
    act: async () => {
      await s.page.click(".annotation.text");
      await chooseColour(["#220000", "#880000", "#cc0000"]);
      await pressBesideItems(s.page);
    },
  },
];

describe("each change goes back with undo and comes again with redo", () => {
  it.each(actions)("$name", async ({ prepare, act }) => {
    await prepare();
    await settled(s.page);
    const before = await shown();
    await act();
    await settled(s.page);
    const after = await shown();
    expect(after).not.toEqual(before);

    await undoKey();
    await settled(s.page);
    expect(await shown()).toEqual(before);
    for (const redo of redoKeys) {
      await s.page.keyboard.press(redo);
      await settled(s.page);
      expect(await shown(), redo).toEqual(after);
      await undoKey();
      await settled(s.page);
    }
    // The buttons do the same as the keys.
    await s.page.click("#redo-btn");
    await settled(s.page);
    expect(await shown()).toEqual(after);
    await s.page.click("#undo-btn");
    await settled(s.page);
    expect(await shown()).toEqual(before);
  });
});

describe("steps", () => {
  it("an editing session is one step, whatever was typed in it", async () => {
    await s.page.click("#add-text-btn");
    for (const ch of "Hello") await s.page.keyboard.type(ch);
    await pressBesideItems(s.page);
    await undoKey(); // the whole session
    expect((await readItems(s.page)).map((it) => it.text)).toEqual(["Type here"]);
    await undoKey(); // the adding
    expect(await readItems(s.page)).toEqual([]);
  });

  it("size typed key by key is one step when committed", async () => {
    await addTypedText();
    const before = (await readItems(s.page))[0]!.fontPt;
    await s.page.click(".annotation.text");
    await s.page.fill("#font-size", "");
    await s.page.type("#font-size", "42");
    await s.page.press("#font-size", "Tab");
    await pressBesideItems(s.page);
    expect((await readItems(s.page))[0]!.fontPt).toBe(42);
    await undoKey();
    expect((await readItems(s.page))[0]!.fontPt).toBe(before);
  });

  it("undoing a deletion puts the item back in its drawing place", async () => {
    await addPicture();
    await addTypedText("over the picture");
    // Pressed below the text, which the size left by an earlier case can make tall.
    await s.page.click(".annotation.image", { position: { x: 210, y: 105 } });
    await s.page.keyboard.press("Delete");
    await undoKey();
    await settled(s.page);
    const items = await readItems(s.page);
    expect(items.map((it) => it.kind)).toEqual(["image", "text"]);
    expect(items[0]!.loaded).toBe(true);
    // Drawn under the text again, as before it was deleted.
    const drawnOnTop = await s.page.evaluate(() => {
      const text = document.querySelector(".annotation.text")!.getBoundingClientRect();
      const el = document.elementFromPoint(text.left + 5, text.top + text.height / 2);
      return el?.closest(".annotation")?.classList.contains("text");
    });
    expect(drawnOnTop).toBe(true);
  });

  it("a new change drops what could be redone", async () => {
    await addTypedText();
    await undoKey(); // the session
    await undoKey(); // the adding
    expect(await buttons()).toEqual({ undo: false, redo: true });
    await addPicture();
    expect(await buttons()).toEqual({ undo: true, redo: false });
    await s.page.keyboard.press("Control+Shift+Z");
    expect((await readItems(s.page)).map((it) => it.kind)).toEqual(["image"]);
  });
});

describe("the keys and the buttons", () => {
  it("inside a text being edited, Ctrl+Z is the text's own undo, not the history's", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("abc");
    await undoKey();
    const items = await readItems(s.page);
    expect(items).toHaveLength(1);
    expect(items[0]!.editing).toBe(true);
    expect(await buttons()).toEqual({ undo: true, redo: false });
  });

  it("with the focus in the size field, Ctrl+Z edits the number", async () => {
    await addTypedText();
    await s.page.click(".annotation.text");
    await s.page.click("#font-size");
    await undoKey();
    expect(await readItems(s.page)).toHaveLength(1);
  });

  it("are enabled only when there is something to undo or redo", async () => {
    expect(await buttons()).toEqual({ undo: false, redo: false });
    await addTypedText();
    expect(await buttons()).toEqual({ undo: true, redo: false });
    await s.page.click("#undo-btn"); // the session
    await s.page.click("#undo-btn"); // the adding
    expect(await buttons()).toEqual({ undo: false, redo: true });
    await s.page.click("#redo-btn");
    await s.page.click("#redo-btn");
    expect(await buttons()).toEqual({ undo: true, redo: false });
  });

  it("have accessible names", async () => {
    await expect(s.page.getByRole("button", { name: "Undo" }).count()).resolves.toBe(1);
    await expect(s.page.getByRole("button", { name: "Redo" }).count()).resolves.toBe(1);
  });

  it("another document starts with an empty history", async () => {
    await addTypedText();
    await openLoaded(s, s.twoPages, "/docs/other.pdf");
    expect(await buttons()).toEqual({ undo: false, redo: false });
    expect(await modified()).toBe(false);
    await undoKey();
    expect(await readItems(s.page)).toEqual([]);
  });
});

describe("the modified mark", () => {
  it("follows changes, a save and undoing back to the saved state", async () => {
    expect(await modified()).toBe(false);
    await addTypedText();
    expect(await modified()).toBe(true);
    await expect(s.page.getByText("modified", { exact: true }).count()).resolves.toBe(1);

    s.host.saveAnswers.push("/out/first.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to first.pdf");
    expect(await modified()).toBe(false);

    await dragBy(s.page, await centreOf(s.page, ".annotation.text"), 20, 20);
    expect(await modified()).toBe(true);
    await undoKey(); // back to what was saved
    expect(await modified()).toBe(false);
    await undoKey(); // before the save
    expect(await modified()).toBe(true);
    await s.page.keyboard.press("Control+y");
    expect(await modified()).toBe(false);
  });

  it("stays when the save was cancelled or failed", async () => {
    await addTypedText();
    s.host.saveAnswers.push(null);
    await saveThroughUi(s.page);
    expect(await modified()).toBe(true);
    s.host.saveAnswers.push("/out/refused.pdf");
    s.host.failWith = (call) => (call.command === "write_file" ? "disk full" : undefined);
    try {
      expect(await saveThroughUi(s.page)).toContain("Could not save");
    } finally {
      s.host.failWith = () => undefined;
    }
    expect(await modified()).toBe(true);
  });

  it("shows while a text is being typed, before its session ends", async () => {
    await s.page.click("#add-text-btn");
    s.host.saveAnswers.push("/out/typed.pdf");
    await saveThroughUi(s.page);
    await s.page.click(".annotation.text");
    await s.page.dblclick(".annotation.text");
    await s.page.keyboard.type("x");
    expect(await modified()).toBe(true);
  });
});
