// Where a widget's appearance lands once drawn into the page: the points of
// the appearance's own space that a viewer puts at the rectangle's corners.
import { describe, expect, it } from "vitest";
import {
  boxesOverlap,
  matrixOf,
  placeAppearance,
  transformPoint,
  type AppearanceGeometry,
} from "../../page/src/output/model/appearanceMapping";
import type { Matrix } from "../../page/src/output/model/pageMapping";

const I: Matrix = [1, 0, 0, 1, 0, 0];
const FLAT = [50, 700, 150, 720] as const; // 100 × 20
const UPRIGHT = [50, 600, 70, 700] as const; // 20 × 100

type Row = [
  name: string,
  geometry: Partial<AppearanceGeometry>,
  /** appearance-space points and where each must land on the page */
  lands: [[number, number], [number, number]][],
  covers: readonly number[],
];

const rows: Row[] = [
  [
    "box at the origin, no matrix",
    { bbox: [0, 0, 100, 20] },
    [
      [
        [0, 0],
        [50, 700],
      ],
      [
        [100, 20],
        [150, 720],
      ],
    ],
    FLAT,
  ],
  [
    "box away from the origin",
    { bbox: [10, 5, 110, 25] },
    [
      [
        [10, 5],
        [50, 700],
      ],
      [
        [110, 25],
        [150, 720],
      ],
    ],
    FLAT,
  ],
  [
    "box smaller than the rectangle: stretched onto it",
    { bbox: [0, 0, 50, 10] },
    [
      [
        [50, 10],
        [150, 720],
      ],
      [
        [25, 5],
        [100, 710],
      ],
    ],
    FLAT,
  ],
  [
    "a scaling matrix is undone by the fit",
    { bbox: [0, 0, 50, 10], matrix: [2, 0, 0, 2, 0, 0] },
    [
      [
        [50, 10],
        [150, 720],
      ],
    ],
    FLAT,
  ],
  [
    "a shifting matrix is undone by the fit",
    { bbox: [10, 5, 110, 25], matrix: [1, 0, 0, 1, -10, -5] },
    [
      [
        [10, 5],
        [50, 700],
      ],
      [
        [110, 25],
        [150, 720],
      ],
    ],
    FLAT,
  ],
  [
    "/MK /R 90: text runs up from the lower-right corner",
    { bbox: [0, 0, 100, 20], matrix: [0, 1, -1, 0, 20, 0], rect: UPRIGHT },
    [
      [
        [0, 0],
        [70, 600],
      ],
      [
        [100, 0],
        [70, 700],
      ],
      [
        [0, 20],
        [50, 600],
      ],
    ],
    UPRIGHT,
  ],
  [
    "/MK /R 180: upside down from the upper-right corner",
    { bbox: [0, 0, 100, 20], matrix: [-1, 0, 0, -1, 100, 20] },
    [
      [
        [0, 0],
        [150, 720],
      ],
      [
        [100, 20],
        [50, 700],
      ],
    ],
    FLAT,
  ],
  [
    "/MK /R 270: text runs down from the upper-left corner",
    { bbox: [0, 0, 100, 20], matrix: [0, -1, 1, 0, 0, 100], rect: UPRIGHT },
    [
      [
        [0, 0],
        [50, 700],
      ],
      [
        [100, 0],
        [50, 600],
      ],
    ],
    UPRIGHT,
  ],
  [
    "a turned page leaves an ordinary widget where its rectangle is",
    { bbox: [0, 0, 100, 20], pageRotation: 90 },
    [
      [
        [0, 0],
        [50, 700],
      ],
    ],
    FLAT,
  ],
  [
    "NoRotate on a page turned 90: upright on screen about the upper-left corner",
    { bbox: [0, 0, 100, 20], pageRotation: 90, noRotate: true },
    [
      [
        [0, 20],
        [50, 720],
      ],
      [
        [0, 0],
        [70, 720],
      ],
      [
        [100, 0],
        [70, 820],
      ],
    ],
    [50, 720, 70, 820],
  ],
  [
    "NoRotate on a page turned 180",
    { bbox: [0, 0, 100, 20], pageRotation: 180, noRotate: true },
    [
      [
        [0, 20],
        [50, 720],
      ],
      [
        [100, 20],
        [-50, 720],
      ],
    ],
    [-50, 720, 50, 740],
  ],
  [
    "NoRotate on a page turned 270",
    { bbox: [0, 0, 100, 20], pageRotation: 270, noRotate: true },
    [
      [
        [0, 20],
        [50, 720],
      ],
      [
        [100, 0],
        [30, 620],
      ],
    ],
    [30, 620, 50, 720],
  ],
  [
    "NoRotate on an unturned page changes nothing",
    { bbox: [0, 0, 100, 20], noRotate: true },
    [
      [
        [0, 0],
        [50, 700],
      ],
    ],
    FLAT,
  ],
];

describe("an appearance drawn into the page", () => {
  it.each(rows)("%s", (_, partial, lands, covers) => {
    const placed = placeAppearance({
      bbox: [0, 0, 100, 20],
      matrix: I,
      rect: FLAT,
      pageRotation: 0,
      noRotate: false,
      ...partial,
    });
    expect(placed).not.toBeNull();
    // `Do` applies the appearance's own matrix, then the page's `cm`.
    const matrix = partial.matrix ?? I;
    for (const [[x, y], [px, py]] of lands) {
      const [mx, my] = transformPoint(matrix, x, y);
      const [ox, oy] = transformPoint(placed!.cm, mx, my);
      expect(ox).toBeCloseTo(px, 9);
      expect(oy).toBeCloseTo(py, 9);
    }
    placed!.covers.forEach((v, i) => expect(v).toBeCloseTo(covers[i]!, 9));
  });

  it.each([
    ["a box with no width", { bbox: [0, 0, 0, 20] as const }],
    ["a matrix that flattens the box", { matrix: [1, 0, 0, 0, 0, 0] as Matrix }],
  ])("cannot be drawn from %s", (_, partial) => {
    expect(
      placeAppearance({
        bbox: [0, 0, 100, 20],
        matrix: I,
        rect: FLAT,
        pageRotation: 0,
        noRotate: false,
        ...partial,
      }),
    ).toBeNull();
  });

  it("reads a malformed /Matrix as none", () => {
    expect(matrixOf([1, 0, 0, 1, 0])).toEqual(I);
    expect(matrixOf([1, 0, 0, 1, 0, Number.NaN])).toEqual(I);
    expect(matrixOf("x")).toEqual(I);
    expect(matrixOf([0, 1, -1, 0, 20, 0])).toEqual([0, 1, -1, 0, 20, 0]);
  });

  it("counts shared area as covering, touching edges not", () => {
    expect(boxesOverlap([0, 0, 10, 10], [9, 9, 20, 20])).toBe(true);
    expect(boxesOverlap([0, 0, 10, 10], [10, 0, 20, 10])).toBe(false);
    expect(boxesOverlap([0, 0, 10, 10], [2, 2, 3, 3])).toBe(true);
    expect(boxesOverlap([0, 0, 10, 10], [0, 11, 10, 20])).toBe(false);
  });
});
