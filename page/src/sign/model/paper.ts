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

/** The side of the square cells the paper is estimated in, px of the
 * picture the paper is divided out of. */
export const CELL = 32;
/** Opacity below this is the paper's own grain and noise. */
const ALPHA_FLOOR = 0.12;
/** Pixels at least this opaque count as ink when cropping. */
const INK_ALPHA = 0.3;
/** Fewer ink pixels than this share of the picture (or 12) is a speck. */
const MIN_INK_SHARE = 0.0002;
/** The margin kept around the ink, as a share of its larger side. */
const MARGIN = 0.02;

/** By a pixel's own opacity (0-255), the share of the paper's brightness at
 * or below which one of its channels makes it ink; 0 or less: never ink. */
const INK_SHARE = Float32Array.from({ length: 256 }, (_, a) => (a ? 1 - (INK_ALPHA * 255) / a : 0));

const luma = (r: number, g: number, b: number) => 0.299 * r + 0.587 * g + 0.114 * b;

/** The paper's colour, cell by cell. */
export interface Paper {
  columns: number;
  rows: number;
  /** [r, g, b] per cell, row by row. */
  colours: Float32Array;
  /** The side of a cell, px of the picture the paper was estimated on. */
  cell: number;
  /** That picture's size: the paper applies to the same picture at any size. */
  width: number;
  height: number;
}

/** The paper's colour around each cell of `cell` px: in each cell, the mean
 * of its brightest tenth (ink is thin; paper is most of a cell), then the
 * brightest of each cell's neighbours, so a cell a thick stroke fills borrows
 * its paper from beside it. The paper is smooth, so it can be estimated on
 * the picture drawn smaller, with cells as much smaller. */
export function paperCells(picture: Rgba, cell = CELL): Paper {
  const CELL = cell;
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
  return { columns, rows, colours, cell, width, height };
}

export interface Cleaned {
  picture: Rgba;
  /** Where the crop lies in the original picture, px. */
  crop: { x: number; y: number; width: number; height: number };
}

/** The picture with its `paper` divided out and cropped to the ink (with a
 * small margin); null when there is no ink to speak of. The ink is looked for
 * over the whole picture first, then only the crop is divided out: most of a
 * photo is paper, and its pixels are not worth writing. */
export function removePaper(picture: Rgba, paper: Paper = paperCells(picture)): Cleaned | null {
  const { width, height } = picture;
  const divider = paperDivider(picture, paper);
  const ink = divider.inkBox();
  if (ink.pixels < Math.max(12, width * height * MIN_INK_SHARE)) return null;
  const margin = Math.round(Math.max(ink.x1 - ink.x0 + 1, ink.y1 - ink.y0 + 1) * MARGIN);
  const x = Math.max(0, ink.x0 - margin);
  const y = Math.max(0, ink.y0 - margin);
  const crop = {
    x,
    y,
    width: Math.min(width, ink.x1 + 1 + margin) - x,
    height: Math.min(height, ink.y1 + 1 + margin) - y,
  };
  const data = new Uint8ClampedArray(crop.width * crop.height * 4);
  divider.divide(crop, data);
  return { picture: { width: crop.width, height: crop.height, data }, crop };
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The paper of `picture` estimated, and the two walks over its pixels that
 * divide it out. Between cell centres the paper is interpolated, so no cell
 * edge shows: across by precomputed weights, down by a row of cell colours
 * per line. */
function paperDivider(picture: Rgba, cells: Paper) {
  const { width, height, data } = picture;
  // A cell's side here, and where a pixel here lies in the cells.
  const cellAcross = (cells.cell * width) / cells.width;
  const cellDown = (cells.cell * height) / cells.height;
  const cellOf = (at: number, count: number, side: number) => {
    const f = Math.min(Math.max((at + 0.5) / side - 0.5, 0), count - 1);
    const c0 = Math.floor(f);
    return [c0, Math.min(c0 + 1, count - 1), f - c0] as const;
  };
  const left = new Int32Array(width);
  const right = new Int32Array(width);
  const across = new Float32Array(width);
  for (let x = 0; x < width; x++)
    [left[x], right[x], across[x]] = cellOf(x, cells.columns, cellAcross);
  const row = new Float32Array(cells.columns * 3);
  const rowOfPaper = (y: number) => {
    const [top, bottom, down] = cellOf(y, cells.rows, cellDown);
    for (let k = 0; k < cells.columns * 3; k++)
      row[k] =
        cells.colours[top * cells.columns * 3 + k]! * (1 - down) +
        cells.colours[bottom * cells.columns * 3 + k]! * down;
  };
  /** The least opacity that explains a pixel as ink over the paper: below
   * the floor nothing; just above it a ramp, so the grain's edge does not
   * show as a step; above that, the opacity found. `shares` gets each
   * channel as a share of the paper's (1 is paper, 0 is black). */
  const shares = new Float32Array(3);
  const opacity = (x: number, i: number) => {
    const l = left[x]! * 3;
    const r0 = right[x]! * 3;
    const t = across[x]!;
    const r = Math.min(1, data[i]! / Math.max(1, row[l]! * (1 - t) + row[r0]! * t));
    const g = Math.min(1, data[i + 1]! / Math.max(1, row[l + 1]! * (1 - t) + row[r0 + 1]! * t));
    const b = Math.min(1, data[i + 2]! / Math.max(1, row[l + 2]! * (1 - t) + row[r0 + 2]! * t));
    shares[0] = r;
    shares[1] = g;
    shares[2] = b;
    return 1 - (r < g ? (r < b ? r : b) : g < b ? g : b);
  };
  const seen = (raw: number) =>
    raw <= ALPHA_FLOOR ? 0 : raw < 2 * ALPHA_FLOOR ? (raw - ALPHA_FLOOR) * 2 : raw;
  return {
    /** Where the pixels at least INK_ALPHA opaque lie, and how many there
     * are. As INK_ALPHA is above the floor's ramp, a pixel of opacity `a` is
     * ink where some channel is at most (1 - INK_ALPHA / a) of the paper's:
     * a product per channel where dividing out would take a quotient. */
    inkBox() {
      let x0 = width;
      let y0 = height;
      let x1 = -1;
      let y1 = -1;
      let pixels = 0;
      for (let y = 0; y < height; y++) {
        rowOfPaper(y);
        for (let x = 0, i = y * width * 4; x < width; x++, i += 4) {
          const k = INK_SHARE[data[i + 3]!]!;
          if (k <= 0) continue;
          const l = left[x]! * 3;
          const r0 = right[x]! * 3;
          const t = across[x]!;
          const u = 1 - t;
          if (
            data[i]! > k * Math.max(1, row[l]! * u + row[r0]! * t) &&
            data[i + 1]! > k * Math.max(1, row[l + 1]! * u + row[r0 + 1]! * t) &&
            data[i + 2]! > k * Math.max(1, row[l + 2]! * u + row[r0 + 2]! * t)
          )
            continue;
          pixels++;
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          if (y > y1) y1 = y;
        }
      }
      return { x0, y0, x1, y1, pixels };
    },
    /** The ink in `box` without its paper, into `out` (box-sized RGBA). */
    divide(box: Box, out: Uint8ClampedArray) {
      for (let y = 0; y < box.height; y++) {
        rowOfPaper(box.y + y);
        for (let x = 0; x < box.width; x++) {
          const i = ((box.y + y) * width + box.x + x) * 4;
          const o = (y * box.width + x) * 4;
          const raw = opacity(box.x + x, i);
          if (raw > 0) {
            // The ink's own colour: the pixel with the paper's share taken out.
            out[o] = ((shares[0]! - (1 - raw)) / raw) * 255;
            out[o + 1] = ((shares[1]! - (1 - raw)) / raw) * 255;
            out[o + 2] = ((shares[2]! - (1 - raw)) / raw) * 255;
          }
          out[o + 3] = seen(raw) * data[i + 3]!;
        }
      }
    },
  };
}
