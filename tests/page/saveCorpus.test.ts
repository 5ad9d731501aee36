// Real documents whose pages are turned, cropped, offset or scaled by a user
// unit: an item placed near each corner of every page must come out, as
// poppler renders the saved file, where the page view showed it.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CORPUS, openPage, type PageSession } from "./harness";
import { LETTER, makePdf } from "./fixtures";
import { insertImage, itemGeometry, openLoaded, saveThroughUi } from "./actions";
import { makePng } from "./pictures";
import { boxOfColour, pixel, renderPage } from "../support/poppler";

const FILES = [
  "boxes_crop_trim_rotate_negorigin.pdf",
  "rotate_inherited_from_pages.pdf",
  "rotated_90_180_270_arabic.pdf",
  "userunit_rotate_16pages.pdf",
  "userunit_72_tiny_mediabox.pdf",
  "mediabox_offset_mixed_sizes.pdf",
  "form_lux_160F-2019_mediabox_offset.pdf",
].filter((name) => existsSync(join(CORPUS, name)));

/** One colour per corner; each marker is that colour on its top half and grey
 * below, so a marker drawn upside down or mirrored shows up as misplaced. */
const CORNERS = [
  { name: "top-left", rgb: [0, 170, 255] },
  { name: "top-right", rgb: [255, 0, 170] },
  { name: "bottom-left", rgb: [170, 255, 0] },
  { name: "bottom-right", rgb: [120, 0, 255] },
] as const;
const GREY = [60, 60, 60];
const MARGIN = 12;
const RASTER = 2000;

describe.skipIf(FILES.length === 0)("items on turned, cropped, offset and scaled pages", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage();
  });
  afterAll(async () => {
    await s.close();
  });

  it.each(FILES)(
    "%s: a marker near each corner of every page lands where it was shown",
    async (name) => {
      await openLoaded(s, new Uint8Array(readFileSync(join(CORPUS, name))), `/corpus/${name}`);
      const layers = await s.page.evaluate(() =>
        Array.from(document.querySelectorAll<HTMLElement>("#pages .layer")).map((l) => ({
          width: l.clientWidth,
          height: l.clientHeight,
        })),
      );
      const markers = CORNERS.map((c) => makePng(44, 8, c.rgb, GREY, 4));
      for (const [pageIndex, layer] of layers.entries()) {
        // The marker is shown 220 × 40 px (the picture's width capped at 220).
        const right = layer.width - MARGIN - 220;
        const bottom = layer.height - MARGIN - 40;
        const spots = [
          [MARGIN, MARGIN],
          [right, MARGIN],
          [MARGIN, bottom],
          [right, bottom],
        ];
        for (const [k, [left, top]] of spots.entries()) {
          const file = {
            name: `${CORNERS[k]!.name}.png`,
            mimeType: "image/png",
            buffer: markers[k]!,
          };
          await insertImage(s.page, pageIndex, left!, top!, file);
        }
      }
      s.host.saveAnswers.push(`/out/${name}`);
      expect(await saveThroughUi(s.page)).toBe(`Saved to ${name}`);
      const saved = s.host.files.get(`/out/${name}`)!;
      const items = await itemGeometry(s.page);

      const misplaced: string[] = [];
      for (const [pageIndex, layer] of layers.entries()) {
        const r = renderPage(saved, pageIndex + 1, ["-scale-to", `${RASTER}`]);
        // Proportions as shown and as rendered agree (both show the turned crop box).
        expect(Math.abs(r.width / r.height - layer.width / layer.height)).toBeLessThan(0.01);
        // One CSS pixel of the page as shown, plus one raster pixel for the edges.
        const tolX = 1 / layer.width + 1 / r.width;
        const tolY = 1 / layer.height + 1 / r.height;
        const onPage = items.filter((i) => i.page === pageIndex);
        for (const [k, item] of onPage.entries()) {
          const want = {
            x0: item.left / layer.width,
            y0: item.top / layer.height,
            x1: (item.left + item.width) / layer.width,
            y1: (item.top + item.height / 2) / layer.height,
          };
          const search = {
            x0: Math.floor((want.x0 - 0.05) * r.width),
            y0: Math.floor((want.y0 - 0.05) * r.height),
            x1: Math.ceil((want.x1 + 0.05) * r.width),
            y1: Math.ceil((want.y1 + 0.05) * r.height),
          };
          const box = boxOfColour(r, CORNERS[k]!.rgb, 8, search);
          const got = box && {
            x0: box.x0 / r.width,
            y0: box.y0 / r.height,
            x1: box.x1 / r.width,
            y1: box.y1 / r.height,
          };
          const ok =
            got &&
            Math.abs(got.x0 - want.x0) <= tolX &&
            Math.abs(got.x1 - want.x1) <= tolX &&
            Math.abs(got.y0 - want.y0) <= tolY &&
            Math.abs(got.y1 - want.y1) <= tolY;
          if (!ok) {
            misplaced.push(
              `page ${pageIndex + 1} ${CORNERS[k]!.name}: want ${JSON.stringify(want)} got ${JSON.stringify(got)}`,
            );
          }
        }
      }
      expect(misplaced).toEqual([]);
    },
    300_000,
  );

  const PHOTO = join(CORPUS, "jpeg_exif_orientation_6.jpg");
  it.skipIf(!existsSync(PHOTO))(
    "a photo with an EXIF orientation comes out as the page showed it",
    async () => {
      await openLoaded(s, await makePdf([LETTER]), "/docs/photo.pdf");
      const buffer = readFileSync(PHOTO);
      await insertImage(s.page, 0, 100, 100, { name: "photo.jpg", mimeType: "image/jpeg", buffer });
      // What the page shows: the picture drawn upright by the web view, as a
      // 4 × 4 grid of average colours.
      const GRID = 4;
      const shown = await s.page.evaluate((grid) => {
        const img = document.querySelector<HTMLImageElement>(".annotation.image img")!;
        const canvas = document.createElement("canvas");
        canvas.width = grid;
        canvas.height = grid;
        const ctx = canvas.getContext("2d")!;
        ctx.imageSmoothingQuality = "high";
        ctx.drawImage(img, 0, 0, grid, grid);
        return Array.from(ctx.getImageData(0, 0, grid, grid).data);
      }, GRID);
      s.host.saveAnswers.push("/out/photo.pdf");
      expect(await saveThroughUi(s.page)).toBe("Saved to photo.pdf");
      const [item] = await itemGeometry(s.page);
      const r = renderPage(s.host.files.get("/out/photo.pdf")!, 1, [
        "-scale-to-x",
        `${item!.layerWidth}`,
        "-scale-to-y",
        "-1",
      ]);
      // The same grid from the saved page, inside the item's box (one pixel in
      // from its edges).
      const saved: number[] = [];
      const cw = (item!.width - 2) / GRID;
      const ch = (item!.height - 2) / GRID;
      for (let gy = 0; gy < GRID; gy++) {
        for (let gx = 0; gx < GRID; gx++) {
          const sum = [0, 0, 0];
          let n = 0;
          for (let y = item!.top + 1 + gy * ch; y < item!.top + 1 + (gy + 1) * ch; y++) {
            for (let x = item!.left + 1 + gx * cw; x < item!.left + 1 + (gx + 1) * cw; x++) {
              pixel(r, x, y).forEach((v, c) => (sum[c]! += v));
              n++;
            }
          }
          saved.push(...sum.map((v) => v / n), 255);
        }
      }
      const worst = Math.max(...shown.map((v, i) => Math.abs(v - saved[i]!)));
      expect(worst).toBeLessThan(40);
    },
  );
});
