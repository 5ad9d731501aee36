// A photographed or scanned signature without its paper. The paper's colour
// is estimated locally (a shadow or a gradient is paper too), then divided
// out of every pixel: what is as bright as the paper becomes transparent,
// what is darker keeps its colour and becomes as opaque as it is dark, so
// soft ink edges stay soft and blue ink stays blue.

export interface Rgba {
  width: number;
  height: number;
  /** RGBA, 4 bytes a pixel, rows top to bottom. */
  data: Uint8ClampedArray;
}

/** The side of the square cells the paper is estimated in, px. */
const CELL = 32;
/** Opacity below this is the paper's own grain and noise. */
const ALPHA_FLOOR = 0.12;
/** Pixels at least this opaque count as ink when cropping. */
const INK_ALPHA = 0.3;
/** Fewer ink pixels than this share of the picture (or 12) is a speck. */
const MIN_INK_SHARE = 0.0002;
/** The margin kept around the ink, as a share of its larger side. */
const MARGIN = 0.02;

const luma = (r: number, g: number, b: number) => 0.299 * r + 0.587 * g + 0.114 * b;

/** The paper's colour around each cell: in each cell, the mean of its
 * brightest tenth (ink is thin; paper is most of a cell), then the brightest
 * of each cell's neighbours, so a cell a thick stroke fills borrows its
 * paper from beside it. Gives [r, g, b] per cell, row by row. */
export function paperCells(picture: Rgba): {
  columns: number;
  rows: number;
  colours: Float32Array;
} {
  const { width, height, data } = picture;
  const columns = Math.max(1, Math.ceil(width / CELL));
  const rows = Math.max(1, Math.ceil(height / CELL));
  const own = new Float32Array(columns * rows * 4); // r, g, b, luma
  const histogram = new Uint32Array(256);
  for (let cy = 0; cy < rows; cy++) {
    for (let cx = 0; cx < columns; cx++) {
      histogram.fill(0);
      const x0 = cx * CELL;
      const y0 = cy * CELL;
      const x1 = Math.min(width, x0 + CELL);
      const y1 = Math.min(height, y0 + CELL);
      for (let y = y0; y < y1; y++)
        for (let x = x0; x < x1; x++) {
          const i = (y * width + x) * 4;
          histogram[Math.round(luma(data[i]!, data[i + 1]!, data[i + 2]!))]!++;
        }
      const count = (x1 - x0) * (y1 - y0);
      let threshold = 255;
      for (let seen = 0; threshold > 0; threshold--) {
        seen += histogram[threshold]!;
        if (seen >= count / 10) break;
      }
      let r = 0;
      let g = 0;
      let b = 0;
      let n = 0;
      for (let y = y0; y < y1; y++)
        for (let x = x0; x < x1; x++) {
          const i = (y * width + x) * 4;
          if (luma(data[i]!, data[i + 1]!, data[i + 2]!) + 0.5 < threshold) continue;
          r += data[i]!;
          g += data[i + 1]!;
          b += data[i + 2]!;
          n++;
        }
      const k = (cy * columns + cx) * 4;
      own[k] = r / n;
      own[k + 1] = g / n;
      own[k + 2] = b / n;
      own[k + 3] = luma(r / n, g / n, b / n);
    }
  }
  const colours = new Float32Array(columns * rows * 3);
  for (let cy = 0; cy < rows; cy++)
    for (let cx = 0; cx < columns; cx++) {
      let best = (cy * columns + cx) * 4;
      for (let dy = -1; dy <= 1; dy++)
        for (let dx = -1; dx <= 1; dx++) {
          const nx = cx + dx;
          const ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
          const k = (ny * columns + nx) * 4;
          if (own[k + 3]! > own[best + 3]!) best = k;
        }
      const c = (cy * columns + cx) * 3;
      colours[c] = own[best]!;
      colours[c + 1] = own[best + 1]!;
      colours[c + 2] = own[best + 2]!;
    }
  return { columns, rows, colours };
}

export interface Cleaned {
  picture: Rgba;
  /** Where the crop lies in the original picture, px. */
  crop: { x: number; y: number; width: number; height: number };
}

/** The picture with its paper divided out and cropped to the ink (with a
 * small margin); null when there is no ink to speak of. */
export function removePaper(picture: Rgba): Cleaned | null {
  const { width, height, data } = picture;
  const cells = paperCells(picture);
  const out = new Uint8ClampedArray(data.length);
  let x0 = width;
  let y0 = height;
  let x1 = -1;
  let y1 = -1;
  let inkPixels = 0;
  // Between cell centres the paper is interpolated, so no cell edge shows:
  // across by precomputed weights, down by a row of cell colours per line.
  const cellOf = (at: number, cells: number) => {
    const f = Math.min(Math.max((at + 0.5) / CELL - 0.5, 0), cells - 1);
    const c0 = Math.floor(f);
    return [c0, Math.min(c0 + 1, cells - 1), f - c0] as const;
  };
  const left = new Int32Array(width);
  const right = new Int32Array(width);
  const across = new Float32Array(width);
  for (let x = 0; x < width; x++) [left[x], right[x], across[x]] = cellOf(x, cells.columns);
  const row = new Float32Array(cells.columns * 3);
  for (let y = 0; y < height; y++) {
    const [top, bottom, down] = cellOf(y, cells.rows);
    for (let k = 0; k < cells.columns * 3; k++)
      row[k] =
        cells.colours[top * cells.columns * 3 + k]! * (1 - down) +
        cells.colours[bottom * cells.columns * 3 + k]! * down;
    for (let x = 0; x < width; x++) {
      const l = left[x]! * 3;
      const r0 = right[x]! * 3;
      const t = across[x]!;
      const p0 = Math.max(1, row[l]! * (1 - t) + row[r0]! * t);
      const p1 = Math.max(1, row[l + 1]! * (1 - t) + row[r0 + 1]! * t);
      const p2 = Math.max(1, row[l + 2]! * (1 - t) + row[r0 + 2]! * t);
      const i = (y * width + x) * 4;
      // Each channel as a share of the paper's: 1 is paper, 0 is black.
      const r = Math.min(1, data[i]! / p0);
      const g = Math.min(1, data[i + 1]! / p1);
      const b = Math.min(1, data[i + 2]! / p2);
      // The least opacity that explains the pixel as ink over the paper.
      const raw = 1 - (r < g ? (r < b ? r : b) : g < b ? g : b);
      // Below the floor, nothing; just above it a ramp, so the grain's edge
      // does not show as a step; above that, the opacity found.
      const alpha = raw <= ALPHA_FLOOR ? 0 : raw < 2 * ALPHA_FLOOR ? (raw - ALPHA_FLOOR) * 2 : raw;
      const sourceAlpha = data[i + 3]! / 255;
      if (raw > 0) {
        // The ink's own colour: the pixel with the paper's share taken out.
        out[i] = ((r - (1 - raw)) / raw) * 255;
        out[i + 1] = ((g - (1 - raw)) / raw) * 255;
        out[i + 2] = ((b - (1 - raw)) / raw) * 255;
      }
      out[i + 3] = alpha * sourceAlpha * 255;
      if (alpha * sourceAlpha >= INK_ALPHA) {
        inkPixels++;
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  if (inkPixels < Math.max(12, width * height * MIN_INK_SHARE)) return null;
  const margin = Math.round(Math.max(x1 - x0 + 1, y1 - y0 + 1) * MARGIN);
  const crop = {
    x: Math.max(0, x0 - margin),
    y: Math.max(0, y0 - margin),
    width: 0,
    height: 0,
  };
  crop.width = Math.min(width, x1 + 1 + margin) - crop.x;
  crop.height = Math.min(height, y1 + 1 + margin) - crop.y;
  const cropped = new Uint8ClampedArray(crop.width * crop.height * 4);
  for (let y = 0; y < crop.height; y++) {
    const from = ((crop.y + y) * width + crop.x) * 4;
    cropped.set(out.subarray(from, from + crop.width * 4), y * crop.width * 4);
  }
  return { picture: { width: crop.width, height: crop.height, data: cropped }, crop };
}
