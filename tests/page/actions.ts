// Helpers shared by the overlay page tests: opening a generated document through
// the bridge double, making small pictures, and reading items back from the page.
import type { Page } from "playwright-core";
import type { PageSession } from "./harness";

/** Opens `bytes` through "Open PDF…" and waits until its first page is drawn. */
export async function openPdf(s: PageSession, bytes: Uint8Array, path = "/docs/form.pdf") {
  s.host.files.set(path, bytes);
  s.host.openAnswers.push(path);
  // Pages of an earlier document are marked so the wait is for the new ones.
  await s.page.evaluate(() =>
    document.querySelectorAll(".page").forEach((p) => p.setAttribute("data-old", "")),
  );
  await s.page.click("#open-btn");
  await s.page.waitForSelector('.page[data-rendered="true"]:not([data-old])');
  await s.page.waitForFunction(
    () => !(document.getElementById("add-text-btn") as HTMLButtonElement).disabled,
  );
}

export { makePng } from "./png";

/** A JPEG of the given size, encoded by the browser itself. */
export async function makeJpeg(page: Page, width: number, height: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([w, h]) => {
      const canvas = new OffscreenCanvas(w!, h!);
      const ctx = canvas.getContext("2d")!;
      ctx.fillStyle = "#2a6";
      ctx.fillRect(0, 0, w!, h!);
      const blob = await canvas.convertToBlob({ type: "image/jpeg" });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = "";
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    },
    [width, height],
  );
  return Buffer.from(base64, "base64");
}

/** The smallest GIF: one transparent pixel. */
export const GIF = Buffer.from(
  "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7",
  "base64",
);

export interface ItemView {
  id: number;
  kind: "text" | "image";
  /** Index of the item's page wrapper among the page column's wrappers. */
  page: number;
  left: string;
  top: string;
  width: string;
  height: string;
  fontSize: string;
  color: string;
  selected: boolean;
  editing: boolean;
  focused: boolean;
  loaded: boolean;
  /** The element's text without its handles; a final line break, the web view's
   * placeholder for the caret, shows no line and is left out. */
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
      return {
        id: Number(el.dataset.itemId),
        kind: el.classList.contains("text") ? ("text" as const) : ("image" as const),
        page: pages.indexOf(el.closest(".page")!),
        left: el.style.left,
        top: el.style.top,
        width: el.style.width,
        height: el.style.height,
        fontSize: el.style.fontSize,
        color: el.style.color,
        selected: el.classList.contains("selected"),
        editing: el.classList.contains("editing"),
        focused: document.activeElement === el,
        loaded: el.dataset.loaded === "true",
        text: (clone.textContent ?? "").replace(/\n$/, ""),
        tags: Array.from(clone.querySelectorAll("*")).map((e) => e.tagName),
        children: Array.from(el.children).map((c) => c.className || c.tagName),
      };
    });
  });
}

/** The client rectangle of an element. */
export async function rectOf(page: Page, selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  return box;
}

/** Chooses files in the image picker opened by `open` (a click or a menu action). */
export async function chooseInPicker(
  page: Page,
  open: () => Promise<unknown>,
  files: { name: string; mimeType: string; buffer: Buffer }[],
): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), open()]);
  await chooser.setFiles(files);
}

export const png = (name: string, buffer: Buffer) => ({ name, mimeType: "image/png", buffer });
