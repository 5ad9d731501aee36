// Driving the page as its user does, through its own controls, and reading back
// what it shows. An action's end is the page's own signal: <body> carries
// `data-busy` while an opening, a save or a picture placement is under way.
import type { Page } from "playwright-core";
import { LOADED } from "../support/notices";
import type { PageSession } from "./harness";

/** Waits until no action of the page is under way any more: whatever it was
 * going to show or change has been shown or changed. */
export async function settled(page: Page, timeout = 60_000): Promise<void> {
  await page.waitForSelector("body:not([data-busy])", { state: "attached", timeout });
}

export const statusText = (page: Page) =>
  page.evaluate(() => document.getElementById("status")!.textContent ?? "");

/** Empties the notice, so that the next one read is the next action's. */
const clearStatus = (page: Page) =>
  page.evaluate(() => {
    document.getElementById("status")!.textContent = "";
  });

/** Opens `path` through the "Open PDF…" button (`button`), its bytes put in the
 * double's files when given, and returns the notice the opening ended with:
 * "PDF loaded — …" once every page is laid out and the first visible one is
 * drawn, or "Could not open PDF: …". Later pages draw lazily: wait for a page
 * wrapper's `data-rendered="true"` before reading its canvas. */
export async function openPdf(
  s: Pick<PageSession, "page" | "host">,
  path: string,
  bytes?: Uint8Array,
  button = "#open-btn",
): Promise<string> {
  if (bytes) s.host.files.set(path, bytes);
  s.host.openAnswers.push(path);
  await clearStatus(s.page);
  await s.page.click(button);
  await settled(s.page);
  return statusText(s.page);
}

/** Opens `bytes` as `path` and fails unless the document loaded. */
export async function openLoaded(
  s: Pick<PageSession, "page" | "host">,
  bytes: Uint8Array,
  path = "/docs/form.pdf",
): Promise<void> {
  const notice = await openPdf(s, path, bytes);
  if (notice !== LOADED) throw new Error(`opening ${path} failed: ${notice}`);
}

/** Presses "Save As…" and returns the notice the save ended with. */
export async function saveThroughUi(page: Page): Promise<string> {
  await clearStatus(page);
  await page.click("#save-btn");
  await settled(page);
  return statusText(page);
}

/** Scrolls the column so that the point (left, top) of page `pageIndex`'s layer
 * (CSS px) is in the middle of the viewport, as far as it scrolls, and gives
 * its window coordinates. */
export async function pointOnPage(page: Page, pageIndex: number, left: number, top: number) {
  return page.evaluate(
    async ([i, l, t]) => {
      const viewport = document.getElementById("viewport")!;
      const wrapper = document.querySelectorAll<HTMLElement>("#pages .page")[i!]!;
      viewport.scrollTop = wrapper.offsetTop + t! - viewport.clientHeight / 2;
      // A page zoomed in may be wider than the view: its point in view across, too.
      viewport.scrollLeft = wrapper.offsetLeft + l! - viewport.clientWidth / 2;
      // The scroll event (which closes the context menu) fires before the next frame.
      await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
      const rect = wrapper.querySelector(".layer")!.getBoundingClientRect();
      return { x: rect.left + l!, y: rect.top + t! };
    },
    [pageIndex, left, top],
  );
}

async function openMenuAt(page: Page, pageIndex: number, left: number, top: number) {
  const at = await pointOnPage(page, pageIndex, left, top);
  await page.mouse.click(at.x, at.y, { button: "right" });
  await page.waitForSelector("#context-menu:not([hidden])");
}

/** "Insert text here" at a point, then types the lines (Enter between them). */
export async function insertText(
  page: Page,
  pageIndex: number,
  left: number,
  top: number,
  lines: string[],
) {
  await openMenuAt(page, pageIndex, left, top);
  await page.click('#context-menu [data-action="insert-text"]');
  await page.waitForFunction(() => document.activeElement?.closest(".annotation.text"));
  for (const [i, line] of lines.entries()) {
    if (i > 0) await page.keyboard.press("Enter");
    await page.keyboard.insertText(line);
  }
}

export interface PickedFile {
  name: string;
  mimeType: string;
  buffer: Buffer;
}

/** Chooses files in the image picker opened by `open` (a click or a menu
 * action), and waits until the page has read and placed (or refused) them. */
export async function chooseInPicker(
  page: Page,
  open: () => Promise<unknown>,
  files: PickedFile[] | string[],
): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), open()]);
  await chooser.setFiles(files);
  await settled(page);
}

/** "Insert image here…" at a point with the given file (its bytes, or the path
 * of a file on disk, which spares sending large bytes to the browser); waits
 * until the picture has been shown and sized. */
export async function insertImage(
  page: Page,
  pageIndex: number,
  left: number,
  top: number,
  file: PickedFile | string,
) {
  const before = await page.locator(".annotation.image").count();
  await openMenuAt(page, pageIndex, left, top);
  await chooseInPicker(
    page,
    () => page.click('#context-menu [data-action="insert-image"]'),
    (typeof file === "string" ? [file] : [file]) as PickedFile[] | string[],
  );
  const placed = await page.evaluate((n) => {
    const items = document.querySelectorAll<HTMLElement>(".annotation.image");
    return items.length > n && items[items.length - 1]!.dataset.loaded === "true";
  }, before);
  const name = typeof file === "string" ? file : file.name;
  if (!placed) throw new Error(`${name} was not placed: ${await statusText(page)}`);
}

/** Every item as it is shown: its place and size on its page's layer and its
 * font size, CSS px as laid out, the layer's size likewise, and the page's
 * scale (CSS px per page unit) with the same place and sizes in page units. */
export function itemGeometry(page: Page) {
  return page.evaluate(() => {
    const pages = Array.from(document.querySelectorAll("#pages .page"));
    return Array.from(document.querySelectorAll<HTMLElement>(".annotation")).map((el) => {
      const layer = el.parentElement!;
      const wrapper = layer.parentElement as HTMLElement;
      const l = layer.getBoundingClientRect();
      const r = el.getBoundingClientRect();
      const scale = Number(wrapper.style.getPropertyValue("--scale"));
      // The first baseline is where a zero-size inline block put before the
      // text sits, whatever face the web view drew the line with.
      let baseline = NaN;
      if (el.classList.contains("text")) {
        const mark = document.createElement("span");
        mark.style.cssText = "display:inline-block;width:0;height:0;margin:0;padding:0";
        (el.querySelector(".text-body") ?? el).prepend(mark);
        baseline = mark.getBoundingClientRect().bottom - r.top;
        mark.remove();
      }
      const shown = {
        left: r.left - l.left,
        top: r.top - l.top,
        width: r.width,
        height: r.height,
        fontPx: parseFloat(getComputedStyle(el).fontSize),
        /** Depth of the first baseline below the top (texts only). */
        baseline,
        lineHeight: parseFloat(getComputedStyle(el).lineHeight),
      };
      return {
        page: pages.indexOf(wrapper),
        ...shown,
        layerWidth: l.width,
        layerHeight: l.height,
        scale,
        pt: {
          left: shown.left / scale,
          top: shown.top / scale,
          width: shown.width / scale,
          height: shown.height / scale,
          fontPt: shown.fontPx / scale,
          baseline: shown.baseline / scale,
        },
      };
    });
  });
}

export interface ItemView {
  id: number;
  kind: "text" | "image";
  /** Index of the item's page wrapper among the page column's wrappers. */
  page: number;
  /** The element's place, size and font size as laid out ("40px"), each only
   * where its style sets it (a text's width and height are its own). */
  left: string;
  top: string;
  width: string;
  height: string;
  fontSize: string;
  /** The font size in page units (points) as the style holds it; NaN for a picture. */
  fontPt: number;
  /** The place and size in page units as the style holds them (NaN where unset). */
  pt: { left: number; top: number; width: number; height: number };
  color: string;
  selected: boolean;
  editing: boolean;
  focused: boolean;
  loaded: boolean;
  /** The item's text without its handles (a text's: its editor's); a final
   * line break, the web view's placeholder for the caret, shows no line and
   * is left out. */
  text: string;
  tags: string[];
  /** The classes of the element's children, in order. */
  children: string[];
}

/** Every item element on the pages, in document order. */
export function readItems(page: Page): Promise<ItemView[]> {
  return page.evaluate(() => {
    const pages = Array.from(document.querySelectorAll("#pages .page"));
    return Array.from(document.querySelectorAll<HTMLElement>(".annotation")).map((el) => {
      const clone = el.cloneNode(true) as HTMLElement;
      clone.querySelectorAll(".handle").forEach((h) => h.remove());
      const body = clone.querySelector(".text-body") ?? clone;
      const wrapper = el.closest<HTMLElement>(".page")!;
      const computed = getComputedStyle(el);
      const laidOut = (p: "left" | "top" | "width" | "height" | "fontSize") =>
        el.style[p] ? computed[p] : "";
      // The style holds every length as a multiple of the page's scale.
      const units = (p: "left" | "top" | "width" | "height" | "fontSize") =>
        Number(/^calc\(var\(--scale\) \* (.+)px\)$/.exec(el.style[p])?.[1] ?? NaN);
      return {
        id: Number(el.dataset.itemId),
        kind: el.classList.contains("text") ? ("text" as const) : ("image" as const),
        page: pages.indexOf(wrapper),
        left: laidOut("left"),
        top: laidOut("top"),
        width: laidOut("width"),
        height: laidOut("height"),
        fontSize: laidOut("fontSize"),
        fontPt: units("fontSize"),
        pt: {
          left: units("left"),
          top: units("top"),
          width: units("width"),
          height: units("height"),
        },
        color: el.style.color,
        selected: el.classList.contains("selected"),
        editing: el.classList.contains("editing"),
        // A text's editor, a picture's own element.
        focused: document.activeElement === (el.querySelector(".text-body") ?? el),
        loaded: el.dataset.loaded === "true",
        text: (body.textContent ?? "").replace(/\n$/, ""),
        tags: Array.from(body.querySelectorAll("*")).map((e) => e.tagName),
        children: Array.from(el.children).map((c) => c.className || c.tagName),
      };
    });
  });
}

/** Puts `data` (by MIME type) on the clipboard, as another program would,
 * and pastes it with Ctrl+V where the focus is. */
export async function pasteData(page: Page, data: Record<string, string>): Promise<void> {
  await page.evaluate(async (d) => {
    const blobs = Object.fromEntries(
      Object.entries(d).map(([type, text]) => [type, new Blob([text], { type })]),
    );
    await navigator.clipboard.write([new ClipboardItem(blobs)]);
  }, data);
  await page.keyboard.press("Control+V");
}

/** The client rectangle of an element. */
export async function rectOf(page: Page, selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  return box;
}

/** A real drag with the primary button from a window point, in a few steps. */
export async function dragBy(page: Page, from: { x: number; y: number }, dx: number, dy: number) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 3 });
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 3 });
  await page.mouse.up();
}

/** The centre of the first element `selector` names, in window coordinates. */
export async function centreOf(page: Page, selector: string) {
  const box = await rectOf(page, selector);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Presses an empty spot of the first page: selects none and ends editing. */
export async function pressBesideItems(page: Page) {
  const layer = await rectOf(page, ".layer");
  await page.mouse.click(layer.x + 600, layer.y + 700);
}
