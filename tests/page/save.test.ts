// "Save As…" end to end in Chromium with the bridge double; the written file is
// read back with poppler, as a user's viewer would read it.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { LETTER, makeEncryptedPdf, makePdf, writeRawPdf } from "./fixtures";
import {
  insertImage,
  insertText,
  itemGeometry,
  openLoaded,
  saveThroughUi,
  settled,
  statusText,
} from "./actions";
import { jpeg, makeJpeg, makeNoisyPng, makePng, png, withExifOrientation } from "./pictures";
import {
  HELVETICA_ASCENT,
  boxOfColour,
  fontsOf,
  imagesOf,
  pdfInfo,
  pixel,
  qpdfCheck,
  renderPage,
  wordsOf,
} from "../support/poppler";
import { uncoveredCharacter } from "../support/fonts";
import { PREPARING, PROTECTION_UNKNOWN, cannotRepair } from "../support/notices";
import { findFace, HbFontHost } from "../unit/support/hbFontHost";

const SMALL = { width: 500, height: 700 };
const pngFile = (buffer: Buffer) => png("pic.png", buffer);
const jpegFile = (buffer: Buffer) => jpeg("pic.jpg", buffer);

/** Records every text the status notice shows from now on, and whether it ends hidden. */
async function watchStatus(s: PageSession) {
  await s.page.evaluate(() => {
    const status = document.getElementById("status")!;
    const seen: string[] = [];
    (window as unknown as { __seen: string[] }).__seen = seen;
    new MutationObserver(() => {
      if (status.classList.contains("show")) seen.push(status.textContent ?? "");
    }).observe(status, { attributes: true, childList: true, characterData: true, subtree: true });
  });
  return () =>
    s.page.evaluate(() => ({
      seen: [...new Set((window as unknown as { __seen: string[] }).__seen)],
      shown: document.getElementById("status")!.classList.contains("show"),
    }));
}

const writes = (s: PageSession) => s.host.callsOf("write_file");

/** A two-page document whose second page the viewer finds through the
 * cross-reference table, while a loader that reads the objects in file order
 * takes a later, one-page definition of the page tree. */
function pdfWithShadowedPageTree(): Uint8Array {
  const good = writeRawPdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
  ]);
  const text = Buffer.from(good).toString("latin1");
  const xref = text.indexOf("xref\n");
  const shadow = "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
  const fixed =
    text.slice(0, xref) +
    shadow +
    text.slice(xref).replace(/startxref\n\d+/, `startxref\n${xref + shadow.length}`);
  return Uint8Array.from(Buffer.from(fixed, "latin1"));
}

const uncovered = uncoveredCharacter();
const helvetica = findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
const fallbacks = ["Noto Sans", "Noto Sans CJK SC"].map((f) => findFace(f, f));

describe("saving a completed PDF", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage();
    const faces = [helvetica, ...fallbacks].filter((f) => f !== null);
    s.host.fonts = new HbFontHost(faces);
  });
  afterAll(async () => {
    await s.close();
  });
  beforeEach(() => {
    s.host.calls = [];
  });

  it("draws a two-line text, a PNG and a JPEG on page 2 where and as they were shown", async () => {
    await openLoaded(s, await makePdf([LETTER, SMALL, LETTER]), "/docs/Claim.PDF");
    await s.page.fill("#font-size", "10");
    await s.page.locator("#text-color").fill("#c81e64");
    await insertText(s.page, 1, 60, 50, ["First line", "Second line"]);
    await insertImage(s.page, 1, 40, 250, pngFile(makePng(40, 30, [30, 160, 220])));
    await insertImage(
      s.page,
      1,
      260,
      450,
      jpegFile(await makeJpeg(s.page, 60, 40, [240, 170, 20])),
    );
    s.host.saveAnswers.push("/out/claim-done.pdf");

    expect(await saveThroughUi(s.page)).toBe("Saved to claim-done.pdf");
    expect(s.host.callsOf("plugin:dialog|save")[0]!.args).toEqual({
      options: {
        defaultPath: "/docs/Claim-completed.pdf",
        filters: [{ name: "PDF", extensions: ["pdf"] }],
      },
    });
    const bytes = s.host.files.get("/out/claim-done.pdf")!;
    const [text, png, jpeg] = await itemGeometry(s.page);
    const sx = SMALL.width / text!.layerWidth;
    const sy = SMALL.height / text!.layerHeight;

    // Text: pdftotext boxes run from 0.718 size above the baseline (y downwards);
    // the lines stand where the screen put them.
    const size = text!.fontPx * sy;
    const words = wordsOf(bytes).filter((w) => w.page === 1 && !/^(Page|2)$/.test(w.text));
    expect(words.map((w) => w.text)).toEqual(["First", "line", "Second", "line"]);
    for (const [word, line] of [
      [words[0]!, 0],
      [words[2]!, 1],
    ] as const) {
      expect(Math.abs(word.xMin - text!.left * sx)).toBeLessThan(0.5);
      const baseline = (text!.top + text!.baseline + text!.lineHeight * line) * sy;
      expect(Math.abs(word.yMin + HELVETICA_ASCENT * size - baseline)).toBeLessThan(0.5);
    }

    // Pictures: one image object each, at their own pixel sizes.
    expect(
      imagesOf(bytes)
        .filter((i) => i.page === 2)
        .map((i) => [i.width, i.height, i.enc]),
    ).toEqual([
      [40, 30, "image"],
      [60, 40, "jpeg"],
    ]);

    // Where they are and what colour, on a 288 dpi rendering (4 px per point).
    const r = renderPage(bytes, 2, ["-r", "288"]);
    for (const [item, rgb, tolerance] of [
      [png!, [30, 160, 220], 4],
      [jpeg!, [240, 170, 20], 12],
    ] as const) {
      const box = boxOfColour(r, rgb, tolerance)!;
      expect(box).not.toBeNull();
      const want = [
        item.left * sx,
        item.top * sy,
        (item.left + item.width) * sx,
        (item.top + item.height) * sy,
      ];
      const got = [box.x0 / 4, box.y0 / 4, box.x1 / 4, box.y1 / 4];
      got.forEach((v, i) => expect(Math.abs(v - want[i]!)).toBeLessThan(0.5));
    }
    // The text's colour, inside the glyphs of "First".
    const first = words[0]!;
    const counts = new Map<string, number>();
    for (let y = first.yMin * 4; y < first.yMax * 4; y++) {
      for (let x = first.xMin * 4; x < first.xMax * 4; x++) {
        const key = pixel(r, x, y).join(",");
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
    }
    const inked = [...counts].filter(([k]) => k !== "255,255,255").sort((a, b) => b[1] - a[1]);
    const [cr, cg, cb] = inked[0]![0].split(",").map(Number);
    expect([cr, cg, cb].map((v, i) => Math.abs(v! - [200, 30, 100][i]!) <= 2)).toEqual([
      true,
      true,
      true,
    ]);
  });

  it("draws a JPEG with an EXIF orientation the way up it was shown", async () => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/photo.pdf");
    // Stored 60 × 30: red left half, blue right half. Orientation 6 shows it
    // turned a quarter clockwise: 30 × 60, red on top, blue below.
    const stored = await makeJpeg(s.page, 60, 30, [220, 20, 20], [20, 20, 220]);
    await insertImage(s.page, 0, 100, 100, jpegFile(withExifOrientation(stored, 6)));
    const [item] = await itemGeometry(s.page);
    expect(item!.height).toBeGreaterThan(item!.width); // shown upright
    s.host.saveAnswers.push("/out/photo.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to photo.pdf");

    const r = renderPage(s.host.files.get("/out/photo.pdf")!, 1, ["-r", "144"]);
    const k = (2 * 612) / item!.layerWidth; // raster px per CSS px
    const red = boxOfColour(r, [220, 20, 20], 40)!;
    const blue = boxOfColour(r, [20, 20, 220], 40)!;
    const want = {
      x0: item!.left * k,
      y0: item!.top * k,
      x1: (item!.left + item!.width) * k,
      y1: (item!.top + item!.height) * k,
    };
    const midY = (want.y0 + want.y1) / 2;
    const near = (a: number, b: number) => expect(Math.abs(a - b)).toBeLessThan(2);
    near(red.x0, want.x0);
    near(red.x1, want.x1);
    near(red.y0, want.y0);
    near(red.y1, midY);
    near(blue.x0, want.x0);
    near(blue.x1, want.x1);
    near(blue.y0, midY);
    near(blue.y1, want.y1);
  });

  it("draws text upright, where it was shown, on pages turned 0, 90, 180 and 270 degrees", async () => {
    const turns = [0, 90, 180, 270] as const;
    await openLoaded(
      s,
      await makePdf(turns.map((rotate) => ({ ...SMALL, rotate }))),
      "/docs/turned.pdf",
    );
    await s.page.fill("#font-size", "40");
    await s.page.locator("#text-color").fill("#00aa55");
    for (const i of turns.keys()) await insertText(s.page, i, 100, 120, ["HHHH"]);
    s.host.saveAnswers.push("/out/turned.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to turned.pdf");
    const saved = s.host.files.get("/out/turned.pdf")!;
    const items = await itemGeometry(s.page);
    for (const [i, item] of items.entries()) {
      const r = renderPage(saved, i + 1, [
        "-scale-to-x",
        `${item.layerWidth * 2}`,
        "-scale-to-y",
        "-1",
      ]);
      const k = r.width / item.layerWidth; // raster px per CSS px
      // Helvetica's "H": 722 units wide, ink from 79 to 643, cap height 718.
      const size = item.fontPx;
      const baseline = item.top + item.baseline;
      const want = {
        x0: item.left + 0.079 * size,
        x1: item.left + (3 * 0.722 + 0.643) * size,
        y0: baseline - 0.718 * size,
        y1: baseline,
      };
      const box = boxOfColour(r, [0, 170, 85], 60)!;
      expect(box, `page ${i + 1}`).not.toBeNull();
      const got = { x0: box.x0 / k, x1: box.x1 / k, y0: box.y0 / k, y1: box.y1 / k };
      for (const side of ["x0", "x1", "y0", "y1"] as const) {
        expect(Math.abs(got[side] - want[side]), `page ${i + 1} ${side}`).toBeLessThan(1.5);
      }
    }
  });

  it("draws a text item whose size control was empty at 12 pt", async () => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/nosize.pdf");
    await s.page.fill("#font-size", "");
    await insertText(s.page, 0, 80, 80, ["Sized"]);
    const [item] = await itemGeometry(s.page);
    s.host.saveAnswers.push("/out/nosize.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to nosize.pdf");
    const word = wordsOf(s.host.files.get("/out/nosize.pdf")!).find((w) => w.text === "Sized")!;
    const size = 12;
    expect(item!.pt.fontPt).toBeCloseTo(size, 4);
    expect(Math.abs(word.yMax - word.yMin - 0.925 * size)).toBeLessThan(0.05);
    await s.page.fill("#font-size", "12");
  });

  it("writes a valid rewritten copy when there are no items", async () => {
    const source = await makePdf([LETTER, SMALL]);
    await openLoaded(s, source, "/docs/plain.pdf");
    s.host.saveAnswers.push("/out/plain-completed.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to plain-completed.pdf");
    const out = s.host.files.get("/out/plain-completed.pdf")!;
    const qpdf = qpdfCheck(out);
    expect(qpdf.code, qpdf.output).toBe(0);
    expect(qpdf.output).toMatch(/No syntax or stream encoding errors found/);
    expect(wordsOf(out).map((w) => [w.page, w.text])).toEqual(
      wordsOf(source).map((w) => [w.page, w.text]),
    );
    const info = pdfInfo(out);
    expect(info).toMatch(/Pages:\s+2/);
    expect(info).toMatch(/Producer:\s+pdf-lib/);
    expect(s.host.files.get("/docs/plain.pdf")).toBe(source); // the source is left alone
  });

  // The picker types a file by its name; the web view shows it by its bytes.
  // The saved picture is read the way it was shown.
  it.each([
    {
      name: "a JPEG-typed picture whose bytes are a PNG",
      file: async () => ({
        name: "fake.jpg",
        mimeType: "image/jpeg",
        buffer: makePng(20, 20, [9, 9, 9]),
      }),
      enc: "image",
    },
    {
      name: "a PNG-typed picture whose bytes are a JPEG",
      file: async (sess: PageSession) => ({
        name: "fake.png",
        mimeType: "image/png",
        buffer: await makeJpeg(sess.page, 20, 20, [9, 9, 9]),
      }),
      enc: "jpeg",
    },
  ])("saves $name as the picture it is", async ({ file, enc }) => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/named.pdf");
    await insertImage(s.page, 0, 50, 50, await file(s));
    s.host.saveAnswers = ["/out/named.pdf"];
    expect(await saveThroughUi(s.page)).toBe("Saved to named.pdf");
    const out = s.host.files.get("/out/named.pdf")!;
    expect(imagesOf(out).map((i) => [i.page, i.width, i.height, i.enc])).toEqual([
      [1, 20, 20, enc],
    ]);
  });

  // what makes the save fail, and the notice it must give
  it.each([
    ...(uncovered
      ? [
          {
            name: "a character no installed font draws",
            doc: () => makePdf([LETTER]),
            add: (sess: PageSession) => insertText(sess.page, 0, 50, 50, [`Жук ${uncovered.char}`]),
            notice: uncovered.notice,
          },
        ]
      : []),
    {
      name: "an encrypted document",
      doc: async () => makeEncryptedPdf(false),
      add: async () => {},
      // The double cannot inspect it: no copy is written whose protection is unknown.
      notice: PROTECTION_UNKNOWN,
    },
    {
      name: "a document the writer reads with fewer pages than were shown",
      doc: async () => pdfWithShadowedPageTree(),
      add: async () => {},
      notice: cannotRepair(
        "pdf-lib",
        "The document could not be read completely: only 1 of 2 pages were found.",
      ),
    },
  ])("fails on $name with its message and writes nothing", async ({ doc, add, notice }) => {
    await openLoaded(s, await doc(), "/docs/bad.pdf");
    await add(s);
    s.host.saveAnswers = ["/out/never.pdf"];
    expect(await saveThroughUi(s.page)).toBe(notice);
    expect(writes(s)).toEqual([]);
    expect(s.host.files.has("/out/never.pdf")).toBe(false);
    expect(await s.page.locator("#status").getAttribute("class")).toContain("error");
    s.host.saveAnswers = [];
  });

  it("saves text beyond WinAnsi with embedded subsets and keeps WinAnsi text in standard Helvetica", async () => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/scripts.pdf");
    await insertText(s.page, 0, 50, 50, ["Łukasz Żółć"]);
    await insertText(s.page, 0, 50, 150, ["Жук 中文"]);
    await insertText(s.page, 0, 50, 250, ["Plain"]);
    s.host.saveAnswers = ["/out/scripts.pdf"];
    expect(await saveThroughUi(s.page)).toBe("Saved to scripts.pdf");
    const out = s.host.files.get("/out/scripts.pdf")!;
    const fixtureWords = wordsOf(await makePdf([LETTER])).map((w) => w.text);
    const added = wordsOf(out)
      .map((w) => w.text)
      .filter((w) => !fixtureWords.includes(w));
    expect(added).toEqual(["Łukasz", "Żółć", "Жук", "中文", "Plain"]);
    const fonts = fontsOf(out);
    const embedded = fonts.filter((f) => f.embedded);
    expect(embedded.length).toBeGreaterThanOrEqual(2);
    for (const font of embedded) {
      expect(font).toMatchObject({ subset: true, unicode: true });
      expect(font.name).toMatch(/^[A-Z]{6}\+/);
    }
    expect(new Set(fonts.filter((f) => !f.embedded).map((f) => f.name))).toEqual(
      new Set(["Helvetica"]),
    );
    expect(qpdfCheck(out).code).toBe(0);
  });

  it("writes nothing and shows nothing when the dialog is cancelled", async () => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/cancel.pdf");
    await insertText(s.page, 0, 50, 50, ["kept"]);
    const seen = await watchStatus(s);
    s.host.saveAnswers.push(null);
    await s.page.click("#save-btn");
    await settled(s.page);
    expect(s.host.callsOf("plugin:dialog|save")).toHaveLength(1);
    expect(writes(s)).toEqual([]);
    expect((await seen()).seen).toEqual([]);
  });

  it('shows "Preparing…" while a slow composition runs, and hides it when the dialog is cancelled', async () => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/slow.pdf");
    // Noisy pictures take the writer well over a moment to decode and re-compress.
    // Chosen from disk: sent as bytes, each took the browser seconds to take in.
    const folder = mkdtempSync(join(tmpdir(), "velloria-noisy-"));
    for (const top of [50, 300, 550]) {
      const noisy = join(folder, `noisy-${top}.png`);
      writeFileSync(noisy, makeNoisyPng(1400));
      await insertImage(s.page, 0, 50, top, noisy);
    }
    rmSync(folder, { recursive: true, force: true });
    const seen = await watchStatus(s);
    s.host.saveAnswers.push(null);
    await s.page.click("#save-btn");
    await settled(s.page);
    expect(s.host.callsOf("plugin:dialog|save")).toHaveLength(1);
    expect(await seen()).toEqual({ seen: [PREPARING], shown: false });
    expect(writes(s)).toEqual([]);
  });

  it("saves from a snapshot: edits made while composing reach neither save, and two saves match", async () => {
    await openLoaded(s, await makePdf([LETTER, SMALL]), "/docs/twice.pdf");
    await insertText(s.page, 1, 80, 90, ["Snapshot"]);
    await insertImage(s.page, 1, 300, 300, pngFile(makePng(30, 30, [30, 160, 220])));
    s.host.saveAnswers.push("/out/one.pdf", "/out/two.pdf");
    await s.page.evaluate(() => {
      const save = document.getElementById("save-btn")!;
      save.click();
      save.click(); // a second, independent save
      // Edits right after both presses, while they compose:
      const text = document.querySelector<HTMLElement>(".annotation.text")!;
      text.style.left = "600px";
      text.firstChild!.textContent = "Changed";
      document.querySelector(".annotation.image")!.remove();
    });
    await expect.poll(() => writes(s).length).toBe(2);
    const one = s.host.files.get("/out/one.pdf")!;
    const two = s.host.files.get("/out/two.pdf")!;
    const words = wordsOf(one).filter((w) => w.page === 1 && !/^(Page|2)$/.test(w.text));
    expect(words.map((w) => w.text)).toEqual(["Snapshot"]);
    expect(words[0]!.xMin).toBeLessThan(100);
    expect(imagesOf(one).filter((i) => i.page === 2)).toHaveLength(1);
    for (const pageNumber of [1, 2]) {
      expect(
        renderPage(two, pageNumber, ["-r", "72"]).data.equals(
          renderPage(one, pageNumber, ["-r", "72"]).data,
        ),
      ).toBe(true);
    }
    expect(wordsOf(two)).toEqual(wordsOf(one));
    expect(await statusText(s.page)).toMatch(/^Saved to (one|two)\.pdf$/);
  });
});
