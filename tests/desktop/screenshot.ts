// Screenshots as pixels: a PNG written by ImageMagick's import, read back as
// raw RGB so tests can check colours in regions of the screen.
import { execFileSync } from "node:child_process";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type Rgb = [number, number, number];

export class Shot {
  constructor(
    readonly path: string,
    readonly width: number,
    readonly height: number,
    readonly rgb: Buffer,
  ) {}

  pixel(x: number, y: number): Rgb {
    const i = (Math.round(y) * this.width + Math.round(x)) * 3;
    return [this.rgb[i], this.rgb[i + 1], this.rgb[i + 2]];
  }

  /** How many pixels in the rectangle satisfy the test. */
  count(rect: Rect, test: (p: Rgb) => boolean): number {
    let n = 0;
    const x1 = Math.min(this.width, Math.round(rect.x + rect.width));
    const y1 = Math.min(this.height, Math.round(rect.y + rect.height));
    for (let y = Math.max(0, Math.round(rect.y)); y < y1; y++)
      for (let x = Math.max(0, Math.round(rect.x)); x < x1; x++) if (test(this.pixel(x, y))) n++;
    return n;
  }

  /** Pixels in the rectangle within `tolerance` (per channel) of the colour. */
  countColor(rect: Rect, color: Rgb | string, tolerance = 8): number {
    const c = typeof color === "string" ? hexColor(color) : color;
    return this.count(rect, (p) => p.every((v, i) => Math.abs(v - c[i]) <= tolerance));
  }

  /** Pixels in the rectangle that are not (near) white. */
  countInk(rect: Rect, threshold = 230): number {
    return this.count(rect, (p) => p.some((v) => v < threshold));
  }

  /** Pixels that differ (any channel by more than tolerance) from another shot. */
  countDifferent(other: Shot, rect: Rect, tolerance = 16): number {
    return countDiff(this, other, rect, tolerance);
  }
}

function countDiff(a: Shot, b: Shot, rect: Rect, tolerance: number): number {
  let n = 0;
  for (let y = rect.y; y < rect.y + rect.height; y++)
    for (let x = rect.x; x < rect.x + rect.width; x++) {
      const p = a.pixel(x, y);
      const q = b.pixel(x, y);
      if (p.some((v, i) => Math.abs(v - q[i]) > tolerance)) n++;
    }
  return n;
}

export function hexColor(hex: string): Rgb {
  const v = parseInt(hex.replace("#", ""), 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

export function readScreenshot(path: string): Shot {
  const size = execFileSync("/usr/bin/identify", ["-format", "%w %h", path], { encoding: "utf8" });
  const [width, height] = size.trim().split(" ").map(Number);
  const rgb = execFileSync("/usr/bin/convert", [path, "-depth", "8", "rgb:-"], {
    maxBuffer: width * height * 3 + 1024,
  });
  return new Shot(path, width, height, rgb);
}

/** Anything with pixels: a screenshot, or a rendered page read the same way. */
export interface Pixels {
  width: number;
  height: number;
  pixel(x: number, y: number): Rgb;
}

/** The smallest box holding every pixel of the rectangle that satisfies the
 * test; null when none does. */
export function boxWhere(shot: Pixels, rect: Rect, test: (p: Rgb) => boolean): Rect | null {
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  const xEnd = Math.min(shot.width, rect.x + rect.width);
  const yEnd = Math.min(shot.height, rect.y + rect.height);
  for (let y = Math.max(0, Math.round(rect.y)); y < yEnd; y++)
    for (let x = Math.max(0, Math.round(rect.x)); x < xEnd; x++) {
      if (!test(shot.pixel(x, y))) continue;
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x + 1);
      y1 = Math.max(y1, y + 1);
    }
  return x1 < 0 ? null : { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}
