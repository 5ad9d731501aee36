// Pictures a user really has, through the native picker of the real program: a
// GIF saved under a ".png" name and a 12-megapixel camera photo. Both are
// placed, the save succeeds, the copy holds the GIF as a PNG and the photo at
// 300 ppi, and both land where the screen showed them.
import { execFileSync } from "node:child_process";
import { statSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  type Box,
  addImageItem,
  openPdf,
  saveAs,
  screenBox,
  waitPageDrawn,
} from "./actions";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf, makePng } from "./fixtures";
import { readScreenshot, type Rgb, type Shot } from "./screenshot";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop picture tests skipped: ${skip}`);

const GREEN: Rgb = [40, 170, 70];
const ORANGE: Rgb = [230, 120, 30];

/** The smallest box in `rect` holding every pixel within `tolerance` of `color`. */
function boxOf(shot: Shot, rect: Box, color: Rgb, tolerance: number): Box | null {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (let y = Math.round(rect.y); y < rect.y + rect.height; y++) {
    for (let x = Math.round(rect.x); x < rect.x + rect.width; x++) {
      const p = shot.pixel(x, y);
      if (p.every((v, i) => Math.abs(v - color[i]!) <= tolerance)) {
        x0 = Math.min(x0, x);
        y0 = Math.min(y0, y);
        x1 = Math.max(x1, x + 1);
        y1 = Math.max(y1, y + 1);
      }
    }
  }
  return x1 < 0 ? null : { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

describe.skipIf(!!skip)("pictures of any kind in the real program", () => {
  let app: App;
  const dir = new FixtureDir();

  beforeAll(async () => {
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("places a disguised GIF and a large photo, and saves them as shown", async () => {
    const pdf = dir.write("letter.pdf", await makePdf(1));
    const gif = dir.write(
      "stamp.png",
      execFileSync("convert", ["png:-", "gif:-"], { input: makePng(60, 30, GREEN) }),
    );
    const photo = dir.file("photo.jpg");
    execFileSync("convert", [
      "-size",
      "4000x3000",
      `xc:rgb(${ORANGE.join(",")})`,
      "-attenuate",
      "0.5",
      "+noise",
      "Gaussian",
      "-quality",
      "92",
      photo,
    ]);
    expect(statSync(photo).size).toBeGreaterThan(1_000_000);

    expect(await openPdf(app, pdf)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
    await addImageItem(app, gif);
    await addImageItem(app, photo, 60_000);
    // The photo goes in at the default spot, over the GIF: move it down the page.
    const shown = await screenBox(app, ".annotation.image img", 1);
    await app.drag(shown.x + shown.width / 2, shown.y + shown.height / 2, 0, 300);

    const page = await screenBox(app, ".page");
    const photoBox = await screenBox(app, ".annotation.image img", 1);
    const gifBox = await screenBox(app, ".annotation.image img", 0);
    const shot = await app.screenshotWhen(
      "pictures-on-page",
      (sh) =>
        sh.countColor(gifBox, GREEN, 12) > gifBox.width * gifBox.height * 0.8 &&
        sh.countColor(photoBox, ORANGE, 40) > photoBox.width * photoBox.height * 0.8,
    );
    const onScreen = {
      gif: boxOf(shot, page, GREEN, 12)!,
      photo: boxOf(shot, page, ORANGE, 40)!,
    };

    const out = dir.file("letter-done.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to letter-done.pdf");

    const images = execFileSync("pdfimages", ["-list", out], { encoding: "utf8" })
      .trim()
      .split("\n")
      .slice(2)
      .map((l) => l.trim().split(/\s+/));
    // page, num, type, width, height, color, comp, bpc, enc
    expect(images.map((f) => [f[3], f[4], f[8]])[0]).toEqual(["60", "30", "image"]);
    const [, , , width, height, , , , enc] = images[1]!;
    expect(enc).toBe("jpeg");
    // 300 ppi of the shown width on a Letter page: the shown inches × 300.
    const inches = ((photoBox.width / page.width) * 612) / 72;
    expect(Math.abs(Number(width) - inches * 300)).toBeLessThan(0.02 * inches * 300 + 2);
    expect(Number(height)).toBeLessThan(3000);
    expect(statSync(out).size).toBeLessThan(statSync(photo).size / 4);

    // The saved page drawn as wide as the screen showed it: both pictures'
    // ink within 2 px of the screen's.
    const png = dir.file("letter-done");
    execFileSync("pdftoppm", [
      "-png",
      "-singlefile",
      "-scale-to-x",
      String(Math.round(page.width)),
      "-scale-to-y",
      "-1",
      out,
      png,
    ]);
    const rendered = readScreenshot(`${png}.png`);
    const all = { x: 0, y: 0, width: rendered.width, height: rendered.height };
    for (const [name, color, tolerance] of [
      ["gif", GREEN, 12],
      ["photo", ORANGE, 40],
    ] as const) {
      const saved = boxOf(rendered, all, color, tolerance)!;
      const screen = onScreen[name];
      expect(saved, name).not.toBeNull();
      const pairs = [
        [saved.x, screen.x - page.x],
        [saved.y, screen.y - page.y],
        [saved.width, screen.width],
        [saved.height, screen.height],
      ];
      for (const [a, b] of pairs) expect(Math.abs(a! - b!), name).toBeLessThanOrEqual(2);
    }
  });
});
