// The sweep's own user steps on top of the desktop driver: insert a text or a
// picture at a point of a page through the page's context menu.
import { type App, button, byId } from "../desktop/driver";
import {
  type Box,
  screenOrigin,
  scrollToPage,
  waitInPage,
  waitPageDrawn,
} from "../desktop/actions";
import { answerFileDialog } from "../desktop/dialogs";
import { poll } from "../desktop/process";
import { notAPicture } from "../support/notices";

/** A point on a page's layer, and the layer's size, in CSS pixels. */
export interface Placed {
  page: number;
  left: number;
  top: number;
  layerWidth: number;
  layerHeight: number;
}

/** Two points (for a text and a picture) on the visible part of page `index`,
 * after scrolling it into view and waiting until it is drawn. */
export async function pointsOnPage(app: App, index: number): Promise<[Placed, Placed]> {
  await scrollToPage(app, index);
  await waitPageDrawn(app, index, 60_000);
  const r = await app.eval<{ layer: Box; top: number; bottom: number }>(
    `const layer = document.querySelectorAll('.page .layer')[${index}].getBoundingClientRect(); ` +
      `const view = document.getElementById('viewport').getBoundingClientRect(); ` +
      `return { layer: { x: layer.left, y: layer.top, width: layer.width, height: layer.height }, ` +
      `top: Math.max(layer.top, view.top), bottom: Math.min(layer.bottom, view.bottom) };`,
  );
  const span = r.bottom - r.top;
  const at = (fx: number, fy: number): Placed => ({
    page: index,
    left: Math.round(r.layer.width * fx),
    top: Math.round(r.top + span * fy - r.layer.y),
    layerWidth: r.layer.width,
    layerHeight: r.layer.height,
  });
  return [at(0.12, 0.15), at(0.55, 0.45)];
}

async function openMenuAt(app: App, p: Placed): Promise<void> {
  const origin = await screenOrigin(app);
  const layer = await app.eval<Box>(
    `const r = document.querySelectorAll('.page .layer')[${p.page}].getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height };`,
  );
  // A right-click can be lost while the window is still taking the focus back from a
  // closed dialog; a second one at the same point only opens the menu there again.
  for (let attempt = 1; ; attempt++) {
    await app.focusWindow();
    await app.click(origin.x + layer.x + p.left, origin.y + layer.y + p.top, 3);
    try {
      await app.waitFor(button("Insert text here", { states: ["showing"] }), 5_000);
      return;
    } catch (err) {
      if (attempt === 3) throw err;
    }
  }
}

const count = (app: App, selector: string) =>
  app.eval<number>(`return document.querySelectorAll(${JSON.stringify(selector)}).length`);

/** Right-click at the point, "Insert text here", type the word; then leave editing. */
export async function insertTextAt(app: App, p: Placed, word: string): Promise<void> {
  const before = await count(app, ".annotation.text");
  await openMenuAt(app, p);
  await app.press(button("Insert text here"));
  await app.eval(
    waitInPage(
      `document.querySelectorAll('.annotation.text').length > ${before} && !!document.activeElement?.closest('.annotation')`,
    ),
  );
  await app.focusWindow();
  await app.type(word);
  await app.eval(
    waitInPage(
      `[...document.querySelectorAll('.annotation.text')].some((el) => el.textContent.includes(${JSON.stringify(word)}))`,
    ),
  );
  await app.eval("document.activeElement?.blur(); return true");
}

/** Right-click at the point, "Insert image here…", choose the picture in the
 * picker. Gives "shown" once the web view shows it, or the error notice. */
export async function insertPictureAt(app: App, p: Placed, path: string): Promise<string> {
  const before = await count(app, ".annotation.image img");
  await openMenuAt(app, p);
  await app.press(button("Insert image here…"));
  await answerFileDialog(app, path, "open");
  return poll(
    async () => {
      const shown = await app.eval<boolean>(
        `const imgs = document.querySelectorAll('.annotation.image img'); return imgs.length > ${before} && imgs[imgs.length - 1].naturalWidth > 0;`,
      );
      if (shown) return "shown";
      const [status] = await app.findAll(byId("status"));
      const text = status?.deepText ?? "";
      return text === notAPicture(path.split("/").pop()!) ? text : null;
    },
    20_000,
    "the picture or its error notice",
  );
}
