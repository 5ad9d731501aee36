import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import { chooseInPicker, openLoaded, readItems, rectOf } from "./actions";
import { makePng, png } from "./pictures";

const s = sharedSession();

/** Whether each context-menu request so far had the web view's menu suppressed. */
const requests = () =>
  s.page.evaluate(() => (window as unknown as { __requests: boolean[] }).__requests.splice(0));

beforeAll(async () => {
  // Seen after the page's own document-level handler has run.
  await s.page.evaluate(() => {
    const w = window as unknown as { __requests: boolean[] };
    w.__requests = [];
    window.addEventListener("contextmenu", (e) => w.__requests.push(e.defaultPrevented));
  });
});

interface MenuState {
  shown: boolean;
  left: string;
  top: string;
  width: number;
  height: number;
}

const menu = (): Promise<MenuState> =>
  s.page.$eval("#context-menu", (m) => ({
    shown: !(m as HTMLElement).hidden && getComputedStyle(m).display !== "none",
    left: (m as HTMLElement).style.left,
    top: (m as HTMLElement).style.top,
    width: (m as HTMLElement).offsetWidth,
    height: (m as HTMLElement).offsetHeight,
  }));

const rightClick = (x: number, y: number) => s.page.mouse.click(x, y, { button: "right" });

/** Opens the menu on the first page at layer point (left, top); returns the window point. */
async function openMenuOnPage(left = 150, top = 200, selector = ".layer") {
  const layer = await rectOf(s.page, selector);
  // The pointer is at whole window pixels; the layer's corner need not be.
  const at = { x: Math.round(layer.x + left), y: Math.round(layer.y + top) };
  await rightClick(at.x, at.y);
  return { ...at, layer };
}

/** Waits until a scroll of the page column has had its scroll event, which closes
 * the menu, so that it cannot close a menu opened after it. */
const afterScroll = () =>
  s.page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
  );

describe("before any document is open", () => {
  it("a right-click on the empty-state card shows no menu and no web view menu", async () => {
    const card = await rectOf(s.page, ".empty-card");
    await rightClick(card.x + 10, card.y + 10);
    expect((await menu()).shown).toBe(false);
    expect(await requests()).toEqual([true]);
  });
});

describe("the context menu on a page", () => {
  beforeEach(async () => {
    await openLoaded(s, s.twoPages);
    await s.page.evaluate(() => (document.getElementById("viewport")!.scrollTop = 0));
    await afterScroll();
    await requests();
  });

  it("opens at the pointer; Insert text here puts a selected, editing text there", async () => {
    const { x, y, layer } = await openMenuOnPage(150, 200);
    expect(await menu()).toMatchObject({ shown: true, left: `${x}px`, top: `${y}px` });
    expect(await requests()).toEqual([true]);
    await s.page.getByText("Insert text here").click();
    expect((await menu()).shown).toBe(false);
    const [item] = await readItems(s.page);
    expect(item).toMatchObject({
      kind: "text",
      page: 0,
      selected: true,
      editing: true,
      focused: true,
    });
    expect(parseFloat(item!.left)).toBeCloseTo(x - layer.x, 3);
    expect(parseFloat(item!.top)).toBeCloseTo(y - layer.y, 3);
  });

  it("a right-click on the second page inserts on the second page", async () => {
    await s.page.evaluate(() => {
      const second = document.querySelectorAll<HTMLElement>("#pages .page")[1]!;
      document.getElementById("viewport")!.scrollTop = second.offsetTop;
    });
    await afterScroll();
    const { x, y, layer } = await openMenuOnPage(80, 120, "#pages .page:nth-child(2) .layer");
    await s.page.getByText("Insert text here").click();
    const [item] = await readItems(s.page);
    expect(item!.page).toBe(1);
    // Fractions of the point are kept.
    expect(parseFloat(item!.left)).toBeCloseTo(x - layer.x, 3);
    expect(parseFloat(item!.top)).toBeCloseTo(y - layer.y, 3);
  });

  it("near the window's right and bottom edges it moves in to 8 px from them", async () => {
    const viewport = s.page.viewportSize()!;
    // The bottom-right of the first page's visible part.
    await s.page.evaluate(() => {
      const first = document.querySelector<HTMLElement>("#pages .page")!;
      document.getElementById("viewport")!.scrollTop = first.offsetHeight - 800;
    });
    await afterScroll();
    const layer = await rectOf(s.page, ".layer");
    const x = Math.min(layer.x + layer.width - 2, viewport.width - 30);
    const y = viewport.height - 5;
    await rightClick(x, y);
    const m = await menu();
    expect(m.shown).toBe(true);
    expect(m.top).toBe(`${viewport.height - m.height - 8}px`);
    if (x > viewport.width - m.width - 8) expect(m.left).toBe(`${viewport.width - m.width - 8}px`);
    // The insertion point is still the pointer, not the menu's corner.
    await s.page.getByText("Insert text here").click();
    const [item] = await readItems(s.page);
    expect(parseFloat(item!.left)).toBeCloseTo(x - layer.x, 3);
    expect(parseFloat(item!.top)).toBeCloseTo(y - layer.y, 3);
  });

  it("a right-click on the toolbar or on the gap between pages shows none and closes it", async () => {
    await openMenuOnPage();
    await rightClick(300, 25); // the toolbar, beside its buttons
    expect((await menu()).shown).toBe(false);
    await openMenuOnPage();
    await s.page.evaluate(() => {
      const first = document.querySelector<HTMLElement>("#pages .page")!;
      document.getElementById("viewport")!.scrollTop = first.offsetHeight - 200;
    });
    await afterScroll();
    await openMenuOnPage(100, 100);
    const first = await rectOf(s.page, "#pages .page");
    await rightClick(first.x + 100, first.y + first.height + 10);
    expect((await menu()).shown).toBe(false);
    // Every request, wherever it was, had the web view's own menu suppressed.
    expect(await requests()).toEqual([true, true, true, true, true]);
  });

  it("a right-click on the menu itself closes it", async () => {
    const { x, y } = await openMenuOnPage();
    await rightClick(x + 20, y + 10);
    expect((await menu()).shown).toBe(false);
    expect(await requests()).toEqual([true, true]);
  });

  it("a right-click on an item opens the menu for that item's page", async () => {
    await s.page.evaluate(() => {
      const second = document.querySelectorAll<HTMLElement>("#pages .page")[1]!;
      document.getElementById("viewport")!.scrollTop = second.offsetTop;
    });
    await afterScroll();
    await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
      png("p.png", makePng(100, 100)),
    ]);
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    const image = await rectOf(s.page, ".annotation.image");
    const layer = await rectOf(s.page, "#pages .page:nth-child(2) .layer");
    const x = Math.round(image.x + 30);
    const y = Math.round(image.y + 30);
    await rightClick(x, y);
    expect((await menu()).shown).toBe(true);
    await s.page.getByText("Insert text here").click();
    const items = await readItems(s.page);
    expect(items[1]).toMatchObject({ kind: "text", page: 1 });
    expect(parseFloat(items[1]!.left)).toBeCloseTo(x - layer.x, 3);
    expect(parseFloat(items[1]!.top)).toBeCloseTo(y - layer.y, 3);
  });

  it("a right-click inside a text being edited opens this menu, not the web view's", async () => {
    await s.page.click("#add-text-btn");
    await requests();
    const text = await rectOf(s.page, ".annotation.text");
    await rightClick(text.x + 5, text.y + 5);
    expect((await menu()).shown).toBe(true);
    expect(await requests()).toEqual([true]);
  });

  it("a press on an item leaves it shown; Escape closes it; so does scrolling", async () => {
    await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
      png("p.png", makePng(100, 100)),
    ]);
    await openMenuOnPage(400, 400);
    const image = await rectOf(s.page, ".annotation.image");
    await s.page.mouse.click(image.x + 20, image.y + 20);
    expect((await menu()).shown).toBe(true);
    await s.page.keyboard.press("Escape");
    expect((await menu()).shown).toBe(false);
    await openMenuOnPage(400, 400);
    await s.page.mouse.wheel(0, 300);
    await s.page.waitForFunction(() => document.getElementById("context-menu")!.hidden);
    await openMenuOnPage(400, 400);
    const layer = await rectOf(s.page, ".layer");
    await s.page.mouse.click(layer.x + 10, layer.y + 10); // a press on the page
    expect((await menu()).shown).toBe(false);
  });
});

describe("Insert image here…", () => {
  beforeEach(async () => {
    await openLoaded(s, s.twoPages);
    await s.page.evaluate(() => (document.getElementById("viewport")!.scrollTop = 0));
    await afterScroll();
  });

  it("puts the chosen picture at the point; the next toolbar picture goes to 40, 40", async () => {
    const { x, y, layer } = await openMenuOnPage(300, 250);
    await chooseInPicker(s.page, () => s.page.getByText("Insert image here…").click(), [
      png("p.png", makePng(60, 30)),
    ]);
    await s.page.waitForSelector('.annotation.image[data-loaded="true"]');
    expect((await menu()).shown).toBe(false);
    let [item] = await readItems(s.page);
    expect(parseFloat(item!.left)).toBeCloseTo(x - layer.x, 3);
    expect(parseFloat(item!.top)).toBeCloseTo(y - layer.y, 3);
    await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
      png("q.png", makePng(60, 30)),
    ]);
    await s.page.waitForFunction(
      () => document.querySelectorAll('.annotation.image[data-loaded="true"]').length === 2,
    );
    // The markup holds a page's items in reading order: the later one by its id.
    item = (await readItems(s.page)).sort((a, b) => a.id - b.id)[1];
    expect(item).toMatchObject({ page: 0, left: "40px", top: "40px" });
  });

  // How the picker is dismissed: Playwright's empty choice (a change without a
  // file), or the "cancel" event the web view fires when the user closes it.
  it.each([
    [
      "an empty choice",
      async (chooser: { setFiles(f: never[]): Promise<void> }) => chooser.setFiles([]),
    ],
    [
      "the picker's cancel event",
      async () => {
        await s.page.$eval("#image-file-input", (i) => i.dispatchEvent(new Event("cancel")));
      },
    ],
  ])("dismissing the picker (%s) inserts nothing and drops the point", async (_n, dismiss) => {
    await openMenuOnPage(300, 250);
    const [chooser] = await Promise.all([
      s.page.waitForEvent("filechooser"),
      s.page.getByText("Insert image here…").click(),
    ]);
    await dismiss(chooser as never);
    expect(await readItems(s.page)).toEqual([]);
    await chooseInPicker(s.page, () => s.page.click("#add-image-btn"), [
      png("q.png", makePng(60, 30)),
    ]);
    await s.page.waitForSelector(".annotation.image");
    expect((await readItems(s.page))[0]).toMatchObject({ page: 0, left: "40px", top: "40px" });
  });
});
