// Opening a document: the page column it lays out, what the toolbar shows
// afterwards, and every way an opening can fail.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openPage, type PageSession } from "./harness";
import {
  A4,
  EMPTY,
  GARBAGE,
  LANDSCAPE,
  LETTER,
  makeBrokenPagePdf,
  makeEmptyPagesPdf,
  makeEncryptedPdf,
  makePdf,
  type PageSpec,
  writeRawPdf,
} from "./fixtures";
import { openPdf, pressBesideItems, readItems, saveThroughUi, settled } from "./actions";
import { pageCount, wordsOf } from "../support/poppler";
import { LOADED, OPEN_FAILED } from "../support/notices";

const CONTROLS = ["add-text-btn", "add-image-btn", "save-btn", "font-size", "text-color"];

/** What the toolbar and the column show. */
function toolbarState(page: Page) {
  return page.evaluate((ids) => {
    const empty = document.getElementById("empty-state")!;
    return {
      docName: document.getElementById("doc-name")!.textContent,
      emptyShown: getComputedStyle(empty).display !== "none",
      enabled: ids.filter((id) => !(document.getElementById(id) as HTMLInputElement).disabled),
      pages: document.querySelectorAll("#pages > .page").length,
    };
  }, CONTROLS);
}

/** Scrolls page `index` into view, waits for its picture, and returns its
 * displayed size, its canvas's backing store and its layer's size. */
async function drawnPage(page: Page, index: number) {
  await page.evaluate((i) => {
    document.querySelectorAll("#pages > .page")[i].scrollIntoView({ block: "start" });
  }, index);
  await page.waitForFunction(
    (i) => document.querySelectorAll("#pages > .page")[i]?.getAttribute("data-rendered") === "true",
    index,
  );
  return page.evaluate((i) => {
    const wrapper = document.querySelectorAll("#pages > .page")[i] as HTMLDivElement;
    const canvas = wrapper.children[0] as HTMLCanvasElement;
    const layer = wrapper.children[1] as HTMLDivElement;
    const box = wrapper.getBoundingClientRect();
    const layerBox = layer.getBoundingClientRect();
    return {
      width: box.width,
      height: box.height,
      canvasTag: canvas.tagName,
      layerClass: layer.className,
      backing: [canvas.width, canvas.height],
      layer: [layerBox.width, layerBox.height],
    };
  }, index);
}

/** Is the canvas pixel at CSS point (x, y) of page `index` blue (the fixture's
 * square)? */
function isBlueAt(page: Page, index: number, x: number, y: number) {
  return page.evaluate(
    ([i, cx, cy]) => {
      const wrapper = document.querySelectorAll("#pages > .page")[i] as HTMLDivElement;
      const canvas = wrapper.children[0] as HTMLCanvasElement;
      const k = canvas.width / wrapper.getBoundingClientRect().width;
      const [r, g, b] = canvas
        .getContext("2d")!
        .getImageData(Math.floor(cx * k), Math.floor(cy * k), 1, 1).data;
      return b > 150 && r < 100 && g < 150;
    },
    [index, x, y] as const,
  );
}

describe("the page column", () => {
  const pages: PageSpec[] = [
    LETTER,
    LANDSCAPE,
    { ...LETTER, rotate: 90 },
    A4,
    { width: 100, height: 400 },
    { ...LETTER, rotate: 270 },
  ];
  // window size, device pixel ratio → fit width W
  it.each([
    [{ width: 1200, height: 850 }, 1, 1000],
    [{ width: 1200, height: 850 }, 1.5, 1000],
    [{ width: 800, height: 600 }, 2, 752],
  ])("in a %o window at dpr %d shows every page %d px wide", async (viewport, dpr, w) => {
    const own = await openPage({ viewport, deviceScaleFactor: dpr });
    const s = own;
    try {
      expect(await openPdf(s, "/docs/mixed.pdf", await makePdf(pages))).toBe(LOADED);
      for (const [i, shape] of pages.entries()) {
        const turned = shape.rotate === 90 || shape.rotate === 270;
        const [w1, h1] = turned ? [shape.height, shape.width] : [shape.width, shape.height];
        const shown = await drawnPage(s.page, i);
        expect(shown.canvasTag).toBe("CANVAS");
        expect(shown.layerClass).toBe("layer");
        expect(shown.width).toBeCloseTo(w, 1);
        expect(shown.height).toBeCloseTo((w * h1) / w1, 1);
        expect(shown.layer[0]).toBeCloseTo(shown.width, 1);
        expect(shown.layer[1]).toBeCloseTo(shown.height, 1);
        expect(shown.backing).toEqual([
          Math.floor(w * dpr + 1e-6),
          Math.floor(((w * h1) / w1) * dpr + 1e-6),
        ]);
      }
    } finally {
      await own.close();
    }
  });
});

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s.close();
});

/** Starts the page afresh (no document, no notice) in the same browser. */
async function restart(): Promise<void> {
  s.host.failWith = () => undefined;
  s.host.openAnswers.length = 0;
  s.host.calls.length = 0;
  await s.page.reload();
}

describe("page trees", () => {
  // Pages 500 units tall and `w` wide, so each shows at its own height.
  const page = (w: number, parent = 2) =>
    `<< /Type /Page /Parent ${parent} 0 R /MediaBox [0 0 ${w} 500] >>`;
  const tree = (kids: string, count: number, ...rest: string[]) =>
    writeRawPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      `<< /Type /Pages /Kids [${kids}] /Count ${count} >>`,
      ...rest,
    ]);
  // document → the widths of its pages, in the order pdf.js's walk finds them
  it.each([
    ["flat", tree("3 0 R 4 0 R 5 0 R", 3, page(100), page(200), page(300)), [100, 200, 300]],
    ["a page listed twice", tree("3 0 R 3 0 R 4 0 R", 3, page(100), page(200)), [100, 100, 200]],
    [
      "an empty node first",
      tree("5 0 R 3 0 R 4 0 R", 2, page(100), page(200), "<< /Type /Pages /Kids [] /Count 0 >>"),
      [100, 200],
    ],
    [
      "a node that miscounts its pages",
      tree(
        "5 0 R 4 0 R",
        3,
        page(100, 5),
        page(200),
        "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 1 /Parent 2 0 R >>",
        page(300, 5),
      ),
      [100, 300, 200],
    ],
    [
      "a page written inside the list",
      tree("3 0 R << /Type /Page /MediaBox [0 0 150 500] >> 4 0 R", 3, page(100), page(200)),
      [100, 150, 200],
    ],
    ["a count beyond its kids", tree("3 0 R 4 0 R", 5, page(100), page(200)), [100, 200]],
  ])("%s: the pages keep their order", async (_what, bytes, widths) => {
    await restart();
    expect(await openPdf(s, "/docs/tree.pdf", bytes)).toBe(LOADED);
    const heights = await s.page.$$eval("#pages > .page", (ws) =>
      ws.map((w) => w.getBoundingClientRect().height),
    );
    const width = await s.page.$eval("#pages > .page", (w) => w.getBoundingClientRect().width);
    expect(heights).toHaveLength(widths.length);
    heights.forEach((h, i) => expect(h).toBeCloseTo((width * 500) / widths[i], 1));
  });
});

describe("opening", () => {
  it("shows a rotated page turned", async () => {
    // The fixture's blue square sits at the bottom-left of the unturned page
    // (PDF 36..108 units from the left and bottom edges).
    const bytes = await makePdf([LETTER, { ...LETTER, rotate: 90 }, { ...LETTER, rotate: 180 }]);
    expect(await openPdf(s, "/docs/turned.pdf", bytes)).toBe(LOADED);
    const k = 1000 / 612; // CSS px per unit on the upright page
    await drawnPage(s.page, 0);
    expect(await isBlueAt(s.page, 0, 72 * k, (792 - 72) * k)).toBe(true); // bottom-left
    expect(await isBlueAt(s.page, 0, 72 * k, 72 * k)).toBe(false);
    const k90 = 1000 / 792;
    await drawnPage(s.page, 1);
    expect(await isBlueAt(s.page, 1, 72 * k90, 72 * k90)).toBe(true); // turned to top-left
    expect(await isBlueAt(s.page, 1, 72 * k90, (612 - 72) * k90)).toBe(false);
    await drawnPage(s.page, 2);
    expect(await isBlueAt(s.page, 2, (612 - 72) * k, 72 * k)).toBe(true); // top-right
  });

  it("asks for one PDF, reads it, and shows its name and the enabled controls", async () => {
    await restart();
    {
      const fresh = s;
      const bytes = await makePdf([LETTER, LETTER]);
      expect(await openPdf(fresh, "C:\\Users\\Ana\\Claim Form.PDF", bytes, "#open-btn-2")).toBe(
        LOADED,
      );
      expect(fresh.host.callsOf("plugin:dialog|open").map((c) => c.args)).toEqual([
        { options: { multiple: false, filters: [{ name: "PDF", extensions: ["pdf"] }] } },
      ]);
      expect(fresh.host.callsOf("open_document").map((c) => c.args)).toEqual([
        { path: "C:\\Users\\Ana\\Claim Form.PDF" },
      ]);
      expect(await toolbarState(fresh.page)).toEqual({
        docName: "Claim Form.PDF",
        emptyShown: false,
        enabled: CONTROLS,
        pages: 2,
      });
      const cls = await fresh.page.getAttribute("#status", "class");
      expect(cls).toBe("status show info");
    }
  });

  it("opens a document with no pages as an empty column", async () => {
    await restart();
    {
      const fresh = s;
      expect(await openPdf(fresh, "/docs/none.pdf", await makeEmptyPagesPdf())).toBe(LOADED);
      expect(await toolbarState(fresh.page)).toEqual({
        docName: "none.pdf",
        emptyShown: false,
        enabled: CONTROLS,
        pages: 0,
      });
    }
  });

  it("opens an encrypted document that needs no password", async () => {
    expect(await openPdf(s, "/docs/sealed.pdf", makeEncryptedPdf(false))).toBe(LOADED);
    await drawnPage(s.page, 0);
    expect(await isBlueAt(s.page, 0, 150, 1100)).toBe(true);
  });
});

describe("a failed opening", () => {
  // document → notice
  const cases: [string, () => Promise<Uint8Array> | Uint8Array, string][] = [
    ["is empty", () => EMPTY, OPEN_FAILED.empty],
    ["has no document structure", () => GARBAGE, OPEN_FAILED.invalid],
    ["cannot draw its first page", makeBrokenPagePdf, OPEN_FAILED.badXref5R],
  ];

  it.each(cases)(
    "when the document %s leaves a first opening's toolbar as it was",
    async (_name, make, notice) => {
      await restart();
      {
        expect(await openPdf(s, "/docs/bad.pdf", await make())).toBe(notice);
        expect(await s.page.getAttribute("#status", "class")).toBe("status show error");
        expect(await toolbarState(s.page)).toEqual({
          docName: "",
          emptyShown: true,
          enabled: [],
          pages: 0,
        });
      }
    },
  );

  it("leaves the earlier document as it was: its pages, items, history and token; Save As saves it", async () => {
    await restart();
    expect(await openPdf(s, "/docs/good.pdf", await makePdf([LETTER, LETTER, LETTER]))).toBe(
      LOADED,
    );
    await s.page.click("#add-text-btn");
    await s.page.keyboard.insertText("Kept");
    await pressBesideItems(s.page);
    const texts = async () => (await readItems(s.page)).map((it) => it.text);
    for (const [, make, notice] of cases) {
      // The unsaved question is answered "Open Without Saving".
      expect(await openPdf(s, "/docs/bad.pdf", await make())).toBe(notice);
      expect(await toolbarState(s.page)).toEqual({
        docName: "good.pdf",
        emptyShown: false,
        enabled: CONTROLS,
        pages: 3,
      });
      expect(await texts()).toEqual(["Kept"]);
      expect(await s.page.isVisible("#doc-modified")).toBe(true);
      expect(await s.page.isDisabled("#undo-btn")).toBe(false);
    }
    // Each broken file's hold in the host was let go; the earlier one's was not.
    const closed = s.host.callsOf("close_document").map((c) => c.args.token);
    expect(closed).toHaveLength(cases.length);

    s.host.saveAnswers.push("/out/good-completed.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to good-completed.pdf");
    const saved = s.host.files.get("/out/good-completed.pdf")!;
    expect(pageCount(saved)).toBe(3);
    expect(wordsOf(saved).map((w) => w.text)).toContain("Kept");
    const inspected = s.host.callsOf("pdf_inspect").map((c) => c.args.token);
    expect(inspected).toHaveLength(1);
    expect(closed).not.toContain(inspected[0]);
    expect(await s.page.isVisible("#doc-modified")).toBe(false);
  });

  it("shows the host's text when the file cannot be read, and changes nothing", async () => {
    await restart();
    {
      expect(await openPdf(s, "/docs/good.pdf", await makePdf([LETTER, LETTER]))).toBe(LOADED);
      s.host.failWith = (call) =>
        call.command === "open_document" ? "Permission denied (os error 13)" : undefined;
      expect(await openPdf(s, "/docs/locked.pdf")).toBe(
        "Could not open PDF: Permission denied (os error 13)",
      );
      expect(await toolbarState(s.page)).toEqual({
        docName: "good.pdf",
        emptyShown: false,
        enabled: CONTROLS,
        pages: 2,
      });
      s.host.failWith = (call) =>
        call.command === "plugin:dialog|open" ? "The dialog could not be shown" : undefined;
      expect(await openPdf(s, "/docs/any.pdf")).toBe(
        "Could not open PDF: The dialog could not be shown",
      );
      expect((await toolbarState(s.page)).pages).toBe(2);
    }
  });
});

describe("cancelling the open dialog", () => {
  // dialog answer that stops the opening silently
  it.each([
    ["null (cancelled)", null],
    ["an empty text", ""],
    ["a list of paths", ["/docs/a.pdf", "/docs/b.pdf"]],
  ])("with %s changes nothing and shows nothing", async (_name, answer) => {
    await restart();
    {
      s.host.files.set("/docs/a.pdf", await makePdf([LETTER]));
      expect(await openPdf(s, "/docs/a.pdf")).toBe(LOADED);
      await s.page.evaluate(() => {
        document.getElementById("status")!.textContent = "untouched";
      });
      const before = await toolbarState(s.page);
      const cls = await s.page.getAttribute("#status", "class");
      s.host.openAnswers.push(answer);
      await s.page.click("#open-btn");
      // The opening has settled: any wrong follow-up (a read, a notice) is done.
      await settled(s.page);
      expect(s.host.callsOf("plugin:dialog|open")).toHaveLength(2);
      expect(s.host.callsOf("open_document")).toHaveLength(1);
      expect(await toolbarState(s.page)).toEqual(before);
      expect(await s.page.textContent("#status")).toBe("untouched");
      expect(await s.page.getAttribute("#status", "class")).toBe(cls);
    }
  });
});
