import { beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import {
  centreOf,
  chooseInPicker,
  dragBy,
  openLoaded,
  pressBesideItems,
  readItems,
} from "./actions";
import { makePng, png } from "./pictures";

const s = sharedSession();

beforeEach(async () => {
  await openLoaded(s, s.twoPages);
});

/** Adds an 800 × 400 picture from the toolbar (shown 220 × 110 at 40, 40). */
async function addPicture() {
  await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
    png("wide.png", makePng(800, 400)),
  ]);
  await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
}

describe("moving", () => {
  it("a drag of +30, -10 moves a text item by exactly that and selects it", async () => {
    await s.page.click("#add-text-btn");
    await pressBesideItems(s.page);
    await dragBy(s.page, await centreOf(s.page, ".annotation.text"), 30, -10);
    expect((await readItems(s.page))[0]).toMatchObject({
      left: "70px",
      top: "30px",
      selected: true,
      editing: false,
    });
  });

  it("a text being edited is not moved by a drag; after a press beside it, it is", async () => {
    await s.page.click("#add-text-btn");
    await dragBy(s.page, await centreOf(s.page, ".annotation.text"), 50, 50);
    expect((await readItems(s.page))[0]).toMatchObject({ left: "40px", top: "40px" });
    await pressBesideItems(s.page);
    await dragBy(s.page, await centreOf(s.page, ".annotation.text"), 50, 50);
    expect((await readItems(s.page))[0]).toMatchObject({ left: "90px", top: "90px" });
  });

  it("a picture dragged past the page's edge stays on its page, and comes back", async () => {
    await addPicture();
    const start = await centreOf(s.page, ".annotation.image");
    await dragBy(s.page, start, -200, 0);
    let [item] = await readItems(s.page);
    expect(item).toMatchObject({ page: 0, left: "-160px", top: "40px" });
    // Still shown beyond the edge, not clipped.
    expect(await s.page.locator(".annotation.image").isVisible()).toBe(true);
    await dragBy(s.page, { x: start.x - 200, y: start.y }, 260, 5);
    [item] = await readItems(s.page);
    expect(item).toMatchObject({ page: 0, left: "100px", top: "45px" });
  });

  it("a cancelled pointer ends the move", async () => {
    await addPicture();
    const start = await centreOf(s.page, ".annotation.image");
    await s.page.mouse.move(start.x, start.y);
    await s.page.mouse.down();
    await s.page.mouse.move(start.x + 10, start.y + 10, { steps: 2 });
    await s.page.$eval(".annotation.image", (el) =>
      el.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true })),
    );
    await s.page.mouse.move(start.x + 100, start.y + 100, { steps: 2 });
    await s.page.mouse.up();
    expect((await readItems(s.page))[0]).toMatchObject({ left: "50px", top: "50px" });
  });
});

describe("resizing", () => {
  // horizontal and vertical drag of the resize handle, expected size
  it.each([
    ["500 px left stops at 24 × 12", -500, 0, "24px", "12px"],
    ["straight down changes nothing", 0, 150, "220px", "110px"],
    ["30 px right and up grows by the aspect only", 30, -40, "250px", "125px"],
  ])("dragging the handle %s", async (_name, dx, dy, width, height) => {
    await addPicture();
    await dragBy(s.page, await centreOf(s.page, ".annotation.image .handle.resize"), dx, dy);
    expect((await readItems(s.page))[0]).toMatchObject({
      left: "40px",
      top: "40px",
      width,
      height,
      selected: true,
    });
  });
});

describe("deleting", () => {
  it("the delete handle removes an item on the press", async () => {
    await addPicture();
    const handle = await centreOf(s.page, ".annotation.image .handle.delete");
    await s.page.mouse.move(handle.x, handle.y);
    await s.page.mouse.down();
    expect(await readItems(s.page)).toEqual([]);
    await s.page.mouse.up();
  });

  it("a text's delete handle removes it while it is being edited", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("gone");
    await s.page.click(".annotation.text .handle.delete");
    expect(await readItems(s.page)).toEqual([]);
  });

  it("the handles of an unselected item are hidden and cannot be pressed", async () => {
    await addPicture();
    const handle = await centreOf(s.page, ".annotation.image .handle.delete");
    await pressBesideItems(s.page);
    expect(await s.page.locator(".annotation.image .handle.delete").isVisible()).toBe(false);
    await s.page.mouse.click(handle.x, handle.y);
    expect(await readItems(s.page)).toHaveLength(1);
  });

  it.each(["Delete", "Backspace"])(
    "%s with a picture selected removes it and leaves the controls as they were",
    async (key) => {
      await s.page.fill("#font-size", "21");
      await addPicture();
      await s.page.keyboard.press(key);
      expect(await readItems(s.page)).toEqual([]);
      expect(await s.page.inputValue("#font-size")).toBe("21");
      // Nothing is selected any more: the key has no further effect.
      await s.page.keyboard.press(key);
    },
  );

  it("with the focus in the size field, Delete and Backspace edit the number", async () => {
    await addPicture();
    await s.page.fill("#font-size", "123");
    await s.page.keyboard.press("Backspace");
    await s.page.keyboard.press("Home");
    await s.page.keyboard.press("Delete");
    expect(await s.page.inputValue("#font-size")).toBe("2");
    expect(await readItems(s.page)).toHaveLength(1);
    // A press on the picture takes the focus from the field; now the key removes it.
    const image = await centreOf(s.page, ".annotation.image");
    await s.page.mouse.click(image.x, image.y);
    await s.page.keyboard.press("Delete");
    expect(await readItems(s.page)).toEqual([]);
  });

  it("in a text being edited, Delete and Backspace edit the text", async () => {
    await s.page.click("#add-text-btn");
    await s.page.keyboard.type("abc");
    await s.page.keyboard.press("Backspace");
    await s.page.keyboard.press("Home");
    await s.page.keyboard.press("Delete");
    const [item] = await readItems(s.page);
    expect(item).toMatchObject({ text: "b", selected: true });
  });

  it("a selected text that is not being edited is removed by Delete", async () => {
    await s.page.click("#add-text-btn");
    await pressBesideItems(s.page);
    const text = await centreOf(s.page, ".annotation.text");
    await s.page.mouse.click(text.x, text.y);
    expect((await readItems(s.page))[0]).toMatchObject({ selected: true, editing: false });
    await s.page.keyboard.press("Delete");
    expect(await readItems(s.page)).toEqual([]);
  });
});
