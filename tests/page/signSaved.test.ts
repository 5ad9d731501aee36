// A drawn and a typed signature are saved where they were shown on turned,
// cropped and offset pages: the blue ink's box on the screen (a screenshot of
// the page) and on the saved page (pdftoppm at the same size) within 2 px at
// 1000 px width.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { boxedPagesPdf, type PageBoxes } from "./fixtures";
import { openPage, type PageSession } from "./harness";
import { itemGeometry, openLoaded, pointOnPage, saveThroughUi } from "./actions";
import { parsePpm, renderPage, type Raster } from "../support/poppler";
import { findFace, HbFontHost } from "../unit/support/hbFontHost";

/** One page per row: media box, crop box (or none), /Rotate. */
const PAGES: PageBoxes[] = [
  { name: "turned 90°", media: [0, 0, 612, 792], rotate: 90 },
  { name: "offset media box turned 180°", media: [-40, -30, 560, 770], rotate: 180 },
  {
    name: "cropped and offset, turned 270°",
    media: [0, 0, 612, 792],
    crop: [50, 60, 450, 560],
    rotate: 270,
  },
];

const pagesPdf = () => boxedPagesPdf(PAGES);

type Box = { x0: number; y0: number; x1: number; y1: number };

/** The box of the blue ink (told from grey and black by its saturation). */
function blueBox(r: Raster, area: Box): Box | null {
  let box: Box | null = null;
  for (let y = Math.max(0, area.y0); y < Math.min(r.height, area.y1); y++)
    for (let x = Math.max(0, area.x0); x < Math.min(r.width, area.x1); x++) {
      const i = (y * r.width + x) * 3;
      if (r.data[i + 2]! - r.data[i]! <= 45) continue;
      box = box ?? { x0: x, y0: y, x1: x + 1, y1: y + 1 };
      box.x0 = Math.min(box.x0, x);
      box.y0 = Math.min(box.y0, y);
      box.x1 = Math.max(box.x1, x + 1);
      box.y1 = Math.max(box.y1, y + 1);
    }
  return box;
}

async function openPanel(page: Page, way: "Draw" | "Type"): Promise<void> {
  await page.click("#sign-btn");
  await page.waitForSelector("dialog.sign-panel[data-ready='true']");
  await page.getByRole("tab", { name: way }).click();
  await page.getByRole("radio", { name: "Blue" }).check();
  await page.getByRole("checkbox", { name: "Keep for next time" }).setChecked(false);
}

async function placeAt(page: Page, pageIndex: number, left: number, top: number) {
  await page.getByRole("button", { name: "Place", exact: true }).click();
  await page.waitForSelector("#viewport.placing");
  const at = await pointOnPage(page, pageIndex, left, top);
  await page.mouse.click(at.x, at.y);
}

const brush = findFace("Kaushan Script", "Kaushan Script");

describe("a drawn and a typed signature saved", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage();
  });
  afterAll(async () => {
    await s.close();
  });

  it.skipIf(!brush)("lie where they were shown on turned, cropped and offset pages", async () => {
    const page = s.page;
    s.host.fonts = new HbFontHost([brush!]);
    s.host.faceBytes = (id) => (id === "f0" ? readFileSync(brush!.file) : undefined);
    await openLoaded(s, await pagesPdf());
    for (const i of PAGES.keys()) {
      await openPanel(page, "Draw");
      const pad = (await page.locator(".sign-pad").boundingBox())!;
      // A hairpin Z.
      const z = [
        [40, 40],
        [300, 44],
        [40, 120],
        [300, 124],
      ];
      await page.mouse.move(pad.x + z[0]![0]!, pad.y + z[0]![1]!);
      await page.mouse.down();
      for (const [x, y] of z.slice(1)) await page.mouse.move(pad.x + x!, pad.y + y!, { steps: 4 });
      await page.mouse.up();
      await page.getByRole("textbox", { name: "Name" }).fill("Z");
      await placeAt(page, i, 60, 60);
      await page.waitForFunction(
        (n) => document.querySelectorAll(".annotation.image[data-loaded='true']").length === n,
        i + 1,
      );
      await openPanel(page, "Type");
      await page.getByRole("textbox", { name: "Name to sign with" }).fill("Jan Kowalski");
      await page.waitForSelector(".sign-style");
      await placeAt(page, i, 60, 260);
      await page.waitForFunction(
        (n) => document.querySelectorAll(".annotation.text[data-faces='ready']").length === n,
        i + 1,
      );
    }
    // Only the ink: no handles or outlines on the screenshots.
    await page.evaluate(() => {
      for (const el of Array.from(
        document.querySelectorAll<HTMLElement>(".annotation, .annotation *"),
      )) {
        if (el.classList.contains("handle")) el.style.display = "none";
        el.style.outline = "none";
        el.style.borderColor = "transparent";
        el.style.boxShadow = "none";
      }
      (document.activeElement as HTMLElement | null)?.blur();
    });
    const shown = await itemGeometry(page);
    // Each item's ink on the screen, in its layer's px: a screenshot of the
    // item and 10 px around it, scrolled into view.
    const onScreen: (Box | null)[] = [];
    for (const k of shown.keys()) {
      const item = page.locator(".annotation").nth(k);
      await item.scrollIntoViewIfNeeded();
      const { x, y, layerX, layerY } = await item.evaluate((el) => {
        const r = el.getBoundingClientRect();
        const l = el.parentElement!.getBoundingClientRect();
        return { x: r.left, y: r.top, layerX: r.left - l.left, layerY: r.top - l.top };
      });
      const g = shown[k]!;
      const clip = { x: x - 10, y: y - 10, width: g.width + 20, height: g.height + 20 };
      const png = await page.screenshot({ clip });
      const shot = parsePpm(
        execFileSync("convert", ["png:-", "ppm:-"], { input: png, maxBuffer: 64 << 20 }),
      );
      const box = blueBox(shot, { x0: 0, y0: 0, x1: shot.width, y1: shot.height });
      const dx = layerX - 10;
      const dy = layerY - 10;
      onScreen.push(box && { x0: box.x0 + dx, y0: box.y0 + dy, x1: box.x1 + dx, y1: box.y1 + dy });
    }
    s.host.saveAnswers.push("/out/signed.pdf");
    expect(await saveThroughUi(page)).toBe("Saved to signed.pdf");
    const saved = s.host.files.get("/out/signed.pdf")!;

    for (const [i, p] of PAGES.entries()) {
      const { scale, layerWidth } = shown.find((g) => g.page === i)!;
      // At the screen's own scale (pdftoppm's -scale-to sizes the page before turning it).
      const out = renderPage(saved, i + 1, ["-r", String(72 * scale)]);
      const slack = (2 * layerWidth) / 1000;
      for (const [k, item] of shown.entries()) {
        if (item.page !== i) continue;
        const what = `${p.name}, the ${k % 2 === 0 ? "drawn" : "typed"} signature`;
        const want = onScreen[k]!;
        const area = {
          x0: Math.floor(item.left) - 10,
          y0: Math.floor(item.top) - 10,
          x1: Math.ceil(item.left + item.width) + 10,
          y1: Math.ceil(item.top + item.height) + 10,
        };
        const got = blueBox(out, area);
        expect(want, `${what}: ink on the screen`).not.toBeNull();
        expect(got, `${what}: ink on the saved page`).not.toBeNull();
        for (const side of ["x0", "y0", "x1", "y1"] as const)
          expect(Math.abs(got![side] - want![side]), `${what}: ${side}`).toBeLessThanOrEqual(slack);
      }
    }
  });
});
