// The Sign panel driven as its user drives it: drawn with the pointer, typed
// in the styles that have every letter, taken from a picture; kept through the
// host's library commands; placed, or placed while keeping fails.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { FaceList, FontHost } from "../../page/src/core/fontHost";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  itemGeometry,
  openLoaded,
  pointOnPage,
  readItems,
  saveThroughUi,
  settled,
  statusText,
} from "./actions";
import { imagesOf, renderPage, type Raster } from "../support/poppler";
import { savedTo } from "../support/notices";
import { makePng, withExifOrientation } from "./pictures";
import { sharedSession } from "./session";
import { openPage, type PageSession } from "./harness";
import { LETTER, makePdf } from "./fixtures";
import { findFace, HbFontHost } from "../unit/support/hbFontHost";

const s = sharedSession();

/** Faces as fontconfig would give them for the three styles: Z003 has Latin
 * and Greek, Kaushan Script Latin with Polish, Dancing Script Latin-1 alone. */
const COVERS: Record<string, RegExp> = {
  Z003: /^[\p{Script=Latin}\p{Script=Greek}\s]*$/u,
  "Kaushan Script": /^[A-Za-z\u00c0-\u017f\s]*$/u,
  "Dancing Script": /^[A-Za-z\u00c0-\u00ff\s]*$/u,
};
const fakeFonts: FontHost = {
  async faces({ family, text }): Promise<FaceList> {
    const face = (f: string) => ({
      id: f,
      family: f,
      style: "Regular",
      postscriptName: f,
      format: "cff" as const,
      unitsPerEm: 1000,
      color: false,
    });
    const covered = COVERS[family]?.test(text) ?? false;
    return { faces: covered ? [face(family)] : [face(family), face("DejaVu Sans")], missing: [] };
  },
  shape: () => Promise.reject(new Error("not used")),
  subset: () => Promise.reject(new Error("not used")),
};

const scaleOf = (page: Page) =>
  page.evaluate(() =>
    Number(document.querySelector<HTMLElement>("#pages .page")!.style.getPropertyValue("--scale")),
  );
const pictures = (page: Page) => page.locator(".annotation.image[data-loaded='true']").count();

async function openPanel(page: Page): Promise<void> {
  await page.click("#sign-btn");
  await page.waitForSelector("dialog.sign-panel[data-ready='true']");
}

/** Draws `strokes` (pad px) on the pad with the mouse, one stroke each. */
async function draw(page: Page, strokes: [number, number][][]): Promise<void> {
  const pad = (await page.locator(".sign-pad").boundingBox())!;
  for (const stroke of strokes) {
    const [first, ...rest] = stroke;
    await page.mouse.move(pad.x + first![0], pad.y + first![1]);
    await page.mouse.down();
    for (const [x, y] of rest) await page.mouse.move(pad.x + x, pad.y + y, { steps: 4 });
    await page.mouse.up();
  }
}

/** The box of the blue ink's pixels at least about a third opaque (blue
 * over white, told from the page's grey and black text by its saturation). */
function blueBox(r: Raster, area: { x0: number; y0: number; x1: number; y1: number }) {
  let box: { x0: number; y0: number; x1: number; y1: number } | null = null;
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

/** The click that says where a chosen signature or mark goes (layer CSS px). */
async function clickToPlace(page: Page, pageIndex = 0, left = 100, top = 300): Promise<void> {
  await page.waitForSelector("#viewport.placing");
  const at = await pointOnPage(page, pageIndex, left, top);
  await page.mouse.click(at.x, at.y);
}

const keepCalls = () => s.host.calls.filter((c) => c.command === "signature_keep");

describe("the Sign panel", () => {
  beforeEach(async () => {
    s.host.signatures = [];
    s.host.signaturesSkipped = 0;
    s.host.failWith = () => undefined;
    s.host.fonts = fakeFonts;
    // A panel a failed test left open goes.
    await s.page.evaluate(() => {
      document.querySelectorAll("dialog").forEach((d) => d.close("cancel"));
    });
    await openLoaded(s, s.twoPages);
    s.host.calls = [];
  });

  it("draws with the pointer, undoes a stroke, keeps and places the signature", async () => {
    const page = s.page;
    await openPanel(page);
    const place = page.getByRole("button", { name: "Place", exact: true });
    expect(await place.isDisabled()).toBe(true);
    // A hairpin Z, a loop, and a click for a dot.
    await draw(page, [
      [
        [40, 40],
        [300, 44],
        [40, 120],
        [300, 124],
      ],
      [
        [340, 80],
        [380, 40],
        [420, 80],
        [380, 120],
        [360, 60],
        [440, 60],
      ],
      [[470, 30]],
    ]);
    expect(await page.locator(".sign-pad path").count()).toBe(3);
    expect(await place.isDisabled()).toBe(false);
    await page.getByRole("button", { name: "Undo stroke" }).click();
    expect(await page.locator(".sign-pad path").count()).toBe(2);
    await draw(page, [[[470, 30]]]);
    await page.getByRole("radio", { name: "Blue" }).check();
    await page.getByRole("textbox", { name: "Name" }).fill("Work");
    await place.click();
    await clickToPlace(page);
    await settled(page);
    await page.waitForFunction(() =>
      document.querySelector(".annotation.image[data-loaded='true']"),
    );
    expect(await pictures(page)).toBe(1);

    const [kept] = keepCalls();
    expect(kept?.args).toMatchObject({ kind: "signature", way: "draw", name: "Work" });
    const data = kept!.args.data as { strokes: number[][]; ink: string; thickness: number };
    expect(data.ink).toBe("blue");
    expect(data.strokes.length).toBe(3);
    // The click is one point: a dot.
    expect(data.strokes[2]!.length).toBe(2);
    // The hairpin kept its points, each at least 2 px from the one before.
    expect(data.strokes[0]!.length).toBeGreaterThanOrEqual(8);
    expect(await page.locator("dialog.sign-panel").count()).toBe(0);
  });

  it("Clear empties the pad and Cancel places nothing", async () => {
    const page = s.page;
    await openPanel(page);
    await draw(page, [
      [
        [40, 40],
        [200, 100],
      ],
    ]);
    await page.getByRole("button", { name: "Clear" }).click();
    expect(await page.locator(".sign-pad path").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Place", exact: true }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Cancel" }).click();
    expect(await page.locator("dialog.sign-panel").count()).toBe(0);
    expect(await pictures(page)).toBe(0);
    expect(keepCalls()).toEqual([]);
  });

  it("places a signature even when it cannot be kept, and says why", async () => {
    const page = s.page;
    s.host.failWith = (call) =>
      call.command === "signature_keep"
        ? "/home/u/.local/share/velloria/signatures: Read-only file system (os error 30)"
        : undefined;
    await openPanel(page);
    await draw(page, [
      [
        [40, 40],
        [200, 100],
        [260, 40],
      ],
    ]);
    await page.getByRole("button", { name: "Place", exact: true }).click();
    await clickToPlace(page);
    await page.waitForFunction(() =>
      document.querySelector(".annotation.image[data-loaded='true']"),
    );
    await page.waitForFunction(() =>
      document.getElementById("status")!.textContent!.startsWith("Could not keep"),
    );
    expect(await statusText(page)).toBe(
      "Could not keep this signature: /home/u/.local/share/velloria/signatures: Read-only file system (os error 30)",
    );
    expect(await pictures(page)).toBe(1);
  });

  it("lists what is kept, skipping what cannot be read with one notice, and places, renames, deletes", async () => {
    const page = s.page;
    const drawing = {
      strokes: [[0, 0, 40, 10, 80, 0]],
      width: 82,
      height: 12,
      thickness: 2,
      ink: "black",
    };
    s.host.signatures = [
      {
        id: "a".repeat(32),
        kind: "signature",
        name: "Work",
        way: "draw",
        createdAt: 1,
        data: drawing,
      },
      {
        id: "b".repeat(32),
        kind: "signature",
        name: "Broken",
        way: "draw",
        createdAt: 2,
        data: { strokes: "x" },
      },
      {
        id: "c".repeat(32),
        kind: "initials",
        name: "JN",
        way: "draw",
        createdAt: 3,
        data: drawing,
      },
    ];
    s.host.signaturesSkipped = 1;
    await openPanel(page);
    expect(await page.locator(".sign-kept-item").count()).toBe(1);
    expect(await page.locator("dialog.sign-panel .velloria-dialog-alert").textContent()).toBe(
      "2 kept signatures could not be read and were skipped.",
    );
    // Initials are listed under their own kind.
    await page.getByRole("radio", { name: "Initials" }).check();
    expect(await page.getByRole("button", { name: "Place “JN”" }).count()).toBe(1);
    await page.getByRole("radio", { name: "Signature" }).check();

    await page.getByRole("button", { name: "Rename “Work”" }).click();
    const field = page.getByRole("textbox", { name: "New name for “Work”" });
    await field.fill("Office");
    await field.press("Enter");
    await page.getByRole("button", { name: "Place “Office”" }).waitFor();
    expect(s.host.calls.find((c) => c.command === "signature_rename")?.args).toEqual({
      id: "a".repeat(32),
      name: "Office",
    });
    await page.getByRole("button", { name: "Place “Office”" }).click();
    await clickToPlace(page);
    await page.waitForFunction(() =>
      document.querySelector(".annotation.image[data-loaded='true']"),
    );
    expect(keepCalls()).toEqual([]); // placed from the library: not kept twice

    // The notice is told once a session, not at every opening.
    await openPanel(page);
    expect(await page.locator("dialog.sign-panel .velloria-dialog-alert").textContent()).toBe("");
    await page.getByRole("button", { name: "Delete “Office”" }).click();
    await page.locator(".sign-kept-item").first().waitFor({ state: "detached" });
    expect(s.host.signatures.map((k) => k.name)).toEqual(["Broken", "JN"]);
    await page.getByRole("button", { name: "Cancel" }).click();
  });

  it("offers no keeping once ten of a kind are kept", async () => {
    const page = s.page;
    const drawing = {
      strokes: [[0, 0, 40, 10]],
      width: 42,
      height: 12,
      thickness: 2,
      ink: "black",
    };
    s.host.signatures = Array.from({ length: 10 }, (_, i) => ({
      id: i.toString(16).padStart(32, "0"),
      kind: "signature",
      name: `S${i}`,
      way: "draw",
      createdAt: i,
      data: drawing,
    }));
    await openPanel(page);
    const keep = page.getByRole("checkbox", { name: /Keep for next time/ });
    expect(await keep.isDisabled()).toBe(true);
    expect(await keep.isChecked()).toBe(false);
    expect(
      await page.locator("label.sign-check", { hasText: "Keep for next time" }).textContent(),
    ).toContain("10 signatures are kept already; delete one to keep another");
    // Initials have their own ten.
    await page.getByRole("radio", { name: "Initials" }).check();
    expect(await keep.isDisabled()).toBe(false);
    await page.getByRole("button", { name: "Cancel" }).click();
  });

  it.each([
    ["Jan Novák", ["Chancery", "Brush", "Lively"], ""],
    ["Łukasz Żółć", ["Chancery", "Brush"], ""],
    ["Γιώργος", ["Chancery"], ""],
    [
      "Иван 李",
      ["Plain"],
      "No handwriting style has every letter of “Иван 李”, so it is shown in the plain face.",
    ],
  ])("typing %s offers %j, each in its own font", async (name, offered, note) => {
    const page = s.page;
    await openPanel(page);
    await page.getByRole("tab", { name: "Type" }).click();
    await page.getByRole("textbox", { name: "Name to sign with" }).fill(name);
    await page.waitForFunction(
      (n) => document.querySelectorAll(".sign-style").length === n,
      offered.length,
    );
    const styles = await page.locator(".sign-style").evaluateAll((labels) =>
      labels.map((l) => ({
        label: l.textContent!.trim().split(" ")[0],
        font: getComputedStyle(l.querySelector(".sign-typed")!).fontFamily,
      })),
    );
    expect(styles.map((x) => x.label)).toEqual(offered);
    const families: Record<string, string> = {
      Chancery: "Z003",
      Brush: '"Kaushan Script"',
      Lively: '"Dancing Script"',
      Plain: "Helvetica",
    };
    for (const style of styles) expect(style.font).toBe(families[style.label!]);
    expect(await page.locator(".sign-styles + .sign-note").textContent()).toBe(note);
    await page.getByRole("button", { name: "Place", exact: true }).click();
    await clickToPlace(page, 1, 120, 200);
    await page.waitForSelector(".annotation.text[data-faces='ready']");
    // Text, not a picture: 32 pt, so that its line is the 40 pt a signature gets.
    const [item] = await readItems(page);
    expect(item).toMatchObject({ kind: "text", page: 1, text: name, fontPt: 32 });
    expect(item!.pt.left).toBeCloseTo(120 / (await scaleOf(page)), 3);
    expect(await pictures(page)).toBe(0);
    const [kept] = keepCalls();
    expect(kept?.args).toMatchObject({ way: "type", name, data: { text: name } });
  });

  it("takes the paper out of a picture, shows before and after, and finds no ink in a blank one", async () => {
    const page = s.page;
    await openPanel(page);
    await page.getByRole("tab", { name: "Picture" }).click();
    const choose = async (png: Buffer) => {
      const [chooser] = await Promise.all([
        page.waitForEvent("filechooser"),
        page.getByRole("button", { name: "Choose a picture…" }).click(),
      ]);
      await chooser.setFiles([{ name: "scan.png", mimeType: "image/png", buffer: png }]);
      await page.waitForFunction(
        () =>
          document.querySelector(".sign-way:not([hidden]) .sign-note")?.textContent !==
          "Reading the picture…",
      );
    };
    /** Waits until the picture as it came is ready to place too. */
    const allRead = () =>
      page.waitForFunction(() => !document.querySelector(".sign-way:not([hidden])[aria-busy]"));
    // Beige paper, blank.
    await choose(makePng(300, 120, [237, 232, 220]));
    expect(await page.locator(".sign-way:not([hidden]) .sign-note").textContent()).toBe(
      "No signature found in this picture.",
    );
    expect(await page.getByRole("button", { name: "Place", exact: true }).isDisabled()).toBe(true);
    // Turning removal off places the picture as it is.
    await allRead();
    await page.getByRole("checkbox", { name: "Remove the paper" }).uncheck();
    expect(await page.getByRole("button", { name: "Place", exact: true }).isDisabled()).toBe(false);
    await page.getByRole("checkbox", { name: "Remove the paper" }).check();

    // Blue ink across the lower half of beige paper.
    await choose(makePng(300, 120, [237, 232, 220], [26, 51, 153], 60));
    expect(await page.locator(".sign-way:not([hidden]) .sign-note").textContent()).toBe("");
    expect(await page.getByRole("img", { name: "Before" }).count()).toBe(1);
    const after = await page
      .getByRole("img", { name: "After" })
      .evaluate(async (img: HTMLImageElement) => {
        await img.decode();
        return { width: img.naturalWidth, height: img.naturalHeight };
      });
    // Cropped to the ink: the paper above it is gone.
    expect(after.width).toBe(300);
    expect(after.height).toBeLessThan(70);
    await page.getByRole("button", { name: "Place", exact: true }).click();
    await clickToPlace(page);
    await page.waitForFunction(() =>
      document.querySelector(".annotation.image[data-loaded='true']"),
    );
    expect(keepCalls()[0]?.args).toMatchObject({ way: "picture" });
  });

  /** A 3000 x 2000 JPEG photo: beige paper, a blue wave across it 400 px high. */
  const photo = async (page: Page) =>
    Buffer.from(
      await page.evaluate(async () => {
        const canvas = new OffscreenCanvas(3000, 2000);
        const c = canvas.getContext("2d")!;
        c.fillStyle = "rgb(237, 232, 220)";
        c.fillRect(0, 0, 3000, 2000);
        c.strokeStyle = "rgb(26, 51, 153)";
        c.lineWidth = 8;
        c.beginPath();
        for (let x = 600; x <= 2400; x += 10) c.lineTo(x, 1000 + 196 * Math.sin(x / 90));
        c.stroke();
        const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: 0.9 });
        let text = "";
        for (const b of new Uint8Array(await blob.arrayBuffer())) text += String.fromCharCode(b);
        return btoa(text);
      }),
      "base64",
    );

  it.each([
    ["as stored", 1, [1500, 1000]],
    ["turned by its EXIF orientation", 6, [1000, 1500]],
  ] as const)(
    "reads a large photo %s at the kept size, its ink with pixels enough for 300 ppi",
    async (_, orientation, keptSize) => {
      const page = s.page;
      await openPanel(page);
      await page.getByRole("tab", { name: "Picture" }).click();
      const [chooser] = await Promise.all([
        page.waitForEvent("filechooser"),
        page.getByRole("button", { name: "Choose a picture…" }).click(),
      ]);
      const jpeg = withExifOrientation(await photo(page), orientation);
      await chooser.setFiles([{ name: "photo.jpg", mimeType: "image/jpeg", buffer: jpeg }]);
      await page.waitForFunction(
        () => !document.querySelector(".sign-way:not([hidden])[aria-busy]"),
      );
      const size = (name: string) =>
        page.getByRole("img", { name }).evaluate(async (img: HTMLImageElement) => {
          await img.decode();
          return [img.naturalWidth, img.naturalHeight];
        });
      // The ink (400 px of the photo's 2000 across the wave) at the kept
      // scale, upright: at least the 167 px 40 pt take at 300 ppi.
      const [w, h] = await size("After");
      const across = orientation === 6 ? w! : h!;
      const along = orientation === 6 ? h! : w!;
      expect(across).toBeGreaterThanOrEqual(200);
      expect(across).toBeLessThan(260);
      expect(along).toBeGreaterThan(900);
      await page.getByRole("checkbox", { name: "Remove the paper" }).uncheck();
      expect(await size("After")).toEqual(keptSize);
      await page.getByRole("button", { name: "Cancel" }).click();
    },
  );
});

describe("placing by a click", () => {
  beforeEach(async () => {
    s.host.signatures = [];
    s.host.failWith = () => undefined;
    s.host.fonts = fakeFonts;
    await openLoaded(s, s.twoPages);
  });

  async function drawInitials(page: Page, everyPage: boolean) {
    await openPanel(page);
    await page.getByRole("radio", { name: "Initials" }).check();
    await draw(page, [
      [
        [40, 40],
        [120, 120],
      ],
      [
        [120, 40],
        [40, 120],
      ],
    ]);
    const every = page.getByRole("checkbox", { name: "Place on every page" });
    expect(await every.isVisible()).toBe(true);
    await every.setChecked(everyPage);
    await page.getByRole("button", { name: "Place", exact: true }).click();
  }

  it("puts initials at the same place on every page, undone and redone as one step", async () => {
    const page = s.page;
    await drawInitials(page, true);
    // The panel closes and the placing starts after the Place press.
    await expect
      .poll(() => statusText(page))
      .toBe("Click where the initials go: the same place on every page. Escape cancels.");
    await clickToPlace(page, 1, 200, 500);
    await page.waitForFunction(
      () => document.querySelectorAll(".annotation.image[data-loaded='true']").length === 2,
    );
    const shown = await itemGeometry(page);
    expect(shown.map((g) => g.page)).toEqual([0, 1]);
    for (const g of shown) {
      expect(g.left).toBeCloseTo(200, 0);
      expect(g.top).toBeCloseTo(500, 0);
      expect(g.pt.height).toBeCloseTo(40, 3);
    }
    await page.getByRole("button", { name: "Undo" }).click();
    expect(await page.locator(".annotation").count()).toBe(0);
    await page.getByRole("button", { name: "Redo" }).click();
    expect(await page.locator(".annotation").count()).toBe(2);
  });

  it("Escape cancels the placing, and a press beside the pages keeps waiting", async () => {
    const page = s.page;
    await drawInitials(page, false);
    await page.waitForSelector("#viewport.placing");
    await page.keyboard.press("Escape");
    expect(await page.locator("#viewport.placing").count()).toBe(0);
    expect(await statusText(page)).toBe("Placing cancelled.");
    // The next press on a page is an ordinary one.
    const at = await pointOnPage(page, 0, 100, 100);
    await page.mouse.click(at.x, at.y);
    await settled(page);
    expect(await page.locator(".annotation").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Undo" }).isDisabled()).toBe(true);
  });

  it("a tick, a cross and a dot are placed at each click, sized by the text size, and saved as paths", async () => {
    const page = s.page;
    await page.fill("#font-size", "20");
    await page.getByRole("button", { name: "Tick" }).click();
    await clickToPlace(page, 0, 100, 100);
    await clickToPlace(page, 0, 100, 160);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Cross" }).click();
    await clickToPlace(page, 0, 200, 100);
    await page.getByRole("button", { name: "Dot" }).click(); // ends the crosses
    await clickToPlace(page, 1, 300, 100);
    await page.keyboard.press("Escape");
    await page.waitForFunction(
      () => document.querySelectorAll(".annotation.image[data-loaded='true']").length === 4,
    );
    const shown = await itemGeometry(page);
    // In reading order on each page.
    expect(
      shown.map((g) => [g.page, Math.round(g.left), Math.round(g.top), +g.pt.height.toFixed(1)]),
    ).toEqual([
      [0, 100, 100, 16],
      [0, 200, 100, 16],
      [0, 100, 160, 16],
      [1, 300, 100, 9],
    ]);

    s.host.saveAnswers.push("/out/marks.pdf");
    expect(await saveThroughUi(page)).toBe(savedTo("marks.pdf"));
    const out = s.host.files.get("/out/marks.pdf")!;
    expect(imagesOf(out)).toEqual([]);
    const dir = mkdtempSync(join(tmpdir(), "velloria-marks-"));
    writeFileSync(join(dir, "in.pdf"), out);
    const qdf = execFileSync("qpdf", [
      "--qdf",
      "--object-streams=disable",
      join(dir, "in.pdf"),
      "-",
    ]).toString("latin1");
    rmSync(dir, { recursive: true, force: true });
    // One drawing each for the tick, the cross and the dot, the ticks sharing theirs.
    expect(qdf.match(/\/Subtype \/Form/g)?.length).toBe(3);
    expect(qdf.match(/ Do\n/g)?.length).toBe(4);
  });
});

describe("a typed signature placed at the page's edge", () => {
  const brush = findFace("Kaushan Script", "Kaushan Script");
  it.skipIf(!brush)("is kept on the page by its width in its handwriting face", async () => {
    const page = s.page;
    s.host.signatures = [];
    s.host.failWith = () => undefined;
    s.host.fonts = new HbFontHost([brush!]);
    // Its face, the first time the page asks for it, only a while later.
    s.host.faceBytes = (id) => (id === "f0" ? readFileSync(brush!.file) : undefined);
    const late = s.host.holdNext("font_face");
    try {
      await openLoaded(s, s.twoPages);
      await openPanel(page);
      await page.getByRole("tab", { name: "Type" }).click();
      await page.getByRole("textbox", { name: "Name to sign with" }).fill("Maximilian Wodehouse");
      await page.waitForSelector(".sign-style");
      await page.getByRole("checkbox", { name: "Keep for next time" }).setChecked(false);
      await page.getByRole("button", { name: "Place", exact: true }).click();
      const width = await page.evaluate(
        () => document.querySelector("#pages .page .layer")!.getBoundingClientRect().width,
      );
      await clickToPlace(page, 0, width - 4, 200);
      await late.arrived;
      late.release();
      await page.waitForSelector(".annotation.text[data-faces='ready']");
      const [item] = await itemGeometry(page);
      expect(item!.left + item!.width).toBeCloseTo(item!.layerWidth, 0);
    } finally {
      late.release();
      delete s.host.faceBytes;
    }
  });
});

describe("the placing prompt", () => {
  let t: PageSession;
  beforeAll(async () => {
    t = await openPage({ clock: true });
    await openLoaded(t, await makePdf([LETTER]));
  });
  afterAll(async () => {
    await t.close();
  });

  const notice = () =>
    t.page.evaluate(() => {
      const el = document.getElementById("status")!;
      return { cls: el.className, text: el.textContent, live: el.getAttribute("aria-live") };
    });

  it("stays in the notice line, read out, until the click or Escape", async () => {
    const page = t.page;
    const prompt = "Click where each tick goes. Escape ends.";
    await page.getByRole("button", { name: "Tick" }).click();
    await page.waitForSelector("#viewport.placing");
    await page.clock.runFor(10_000);
    expect(await notice()).toEqual({ cls: "status show info", text: prompt, live: "polite" });
    const at = await pointOnPage(page, 0, 100, 100);
    await page.mouse.click(at.x, at.y);
    await page.waitForSelector(".annotation.image");
    // Ticks go on until Escape: the prompt with them.
    await page.clock.runFor(10_000);
    expect(await notice()).toEqual({ cls: "status show info", text: prompt, live: "polite" });
    await page.keyboard.press("Escape");
    expect(await notice()).toMatchObject({ cls: "status show info", text: "Placing cancelled." });
    await page.clock.runFor(3_000);
    expect((await notice()).cls).toBe("status");
  });
});

describe("today's date", () => {
  it("is placed in the regional format the host hands over, or in the one chosen", async () => {
    const page = s.page;
    await openLoaded(s, s.twoPages);
    const texts = () =>
      page
        .locator(".annotation.text")
        .evaluateAll((els) => els.map((e) => e.firstChild?.textContent));
    const now = new Date();
    const pad = (n: number) => String(n).padStart(2, "0");
    const [d, m, y] = [pad(now.getDate()), pad(now.getMonth() + 1), String(now.getFullYear())];
    await page.getByRole("button", { name: "Date", exact: true }).click();
    await settled(page);
    // LC_TIME is German, LANG American: LC_TIME decides.
    expect(await texts()).toEqual([`${d}.${m}.${y}`]);
    await page.getByRole("combobox", { name: "Date format" }).selectOption("iso");
    await page.getByRole("button", { name: "Date", exact: true }).click();
    await settled(page);
    expect(await texts()).toEqual([`${d}.${m}.${y}`, `${y}-${m}-${d}`]);
  });
});

describe("a drawn signature saved", () => {
  it("is one shared Form XObject of round-capped curves, no picture, where it was shown", async () => {
    const page = s.page;
    s.host.signatures = [];
    s.host.failWith = () => undefined;
    await openLoaded(s, s.twoPages);
    await openPanel(page);
    // A hairpin Z and a dot.
    await draw(page, [
      [
        [40, 40],
        [300, 44],
        [40, 120],
        [300, 124],
      ],
      [[360, 80]],
    ]);
    // Blue, so the page's own black text is not taken for ink.
    await page.getByRole("radio", { name: "Blue" }).check();
    await page.getByRole("textbox", { name: "Name" }).fill("Z");
    await page.getByRole("button", { name: "Place", exact: true }).click();
    await clickToPlace(page, 0, 40, 40);
    await page.waitForFunction(() =>
      document.querySelector(".annotation.image[data-loaded='true']"),
    );
    // The same one again, from the library.
    await openPanel(page);
    await page.getByRole("button", { name: "Place “Z”" }).click();
    await clickToPlace(page, 0, 40, 40);
    await page.waitForFunction(
      () => document.querySelectorAll(".annotation.image[data-loaded='true']").length === 2,
    );
    // The second goes beside the first.
    const second = page.locator(".annotation.image").nth(1);
    const box = (await second.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 300, { steps: 5 });
    await page.mouse.up();
    const shown = await itemGeometry(page);

    s.host.saveAnswers.push("/out/drawn.pdf");
    expect(await saveThroughUi(page)).toBe(savedTo("drawn.pdf"));
    const out = s.host.files.get("/out/drawn.pdf")!;
    expect(imagesOf(out)).toEqual([]);
    const dir = mkdtempSync(join(tmpdir(), "velloria-sign-"));
    writeFileSync(join(dir, "in.pdf"), out);
    const qdf = execFileSync("qpdf", [
      "--qdf",
      "--object-streams=disable",
      join(dir, "in.pdf"),
      "-",
    ]).toString("latin1");
    rmSync(dir, { recursive: true, force: true });
    expect(qdf.match(/\/Subtype \/Form/g)?.length).toBe(1);
    expect(qdf).toContain("1 J 1 j");
    expect(qdf).toMatch(/ c\n/);
    expect(qdf.match(/ Do\n/g)?.length).toBe(2);

    // The saved ink lies where the screen showed it (pdftoppm at the layer's
    // scale against each item's picture as the web view draws it).
    const screenInk = await page.evaluate(async () => {
      const boxes = [];
      const images = Array.from(
        document.querySelectorAll<HTMLImageElement>(".annotation.image img"),
      );
      for (const img of images) {
        const item = img.closest(".annotation") as HTMLElement;
        const layer = item.parentElement!.getBoundingClientRect();
        const r = img.getBoundingClientRect();
        const canvas = document.createElement("canvas");
        canvas.width = Math.round(r.width);
        canvas.height = Math.round(r.height);
        const c = canvas.getContext("2d")!;
        c.drawImage(img, 0, 0, canvas.width, canvas.height);
        const { data } = c.getImageData(0, 0, canvas.width, canvas.height);
        let [x0, y0, x1, y1] = [Infinity, Infinity, -1, -1];
        for (let y = 0; y < canvas.height; y++)
          for (let x = 0; x < canvas.width; x++)
            if (data[(y * canvas.width + x) * 4 + 3]! > 90) {
              x0 = Math.min(x0, x);
              y0 = Math.min(y0, y);
              x1 = Math.max(x1, x + 1);
              y1 = Math.max(y1, y + 1);
            }
        const dx = r.left - layer.left;
        const dy = r.top - layer.top;
        boxes.push({ x0: x0 + dx, y0: y0 + dy, x1: x1 + dx, y1: y1 + dy });
      }
      return boxes;
    });
    expect(screenInk.length).toBe(2);
    // Placed 40 pt high, by its aspect.
    for (const item of shown) expect(item.pt.height).toBeCloseTo(40, 3);
    const layerWidth = shown[0]!.layerWidth;
    const raster = renderPage(out, 1, ["-r", String((72 * layerWidth) / 612)]);
    for (const want of screenInk) {
      const area = { x0: want.x0 - 10, y0: want.y0 - 10, x1: want.x1 + 10, y1: want.y1 + 10 };
      const ink = blueBox(raster, area)!;
      expect(ink).not.toBeNull();
      expect(Math.abs(ink.x0 - want.x0)).toBeLessThanOrEqual(2);
      expect(Math.abs(ink.y0 - want.y0)).toBeLessThanOrEqual(2);
      expect(Math.abs(ink.x1 - want.x1)).toBeLessThanOrEqual(2);
      expect(Math.abs(ink.y1 - want.y1)).toBeLessThanOrEqual(2);
    }
  });
});
