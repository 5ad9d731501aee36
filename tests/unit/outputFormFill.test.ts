// Fills generated forms (one field per kind and flag) in two scripts through
// the save's compose path, with real faces shaped and cut down by HarfBuzz's
// tools, and reads the copies back with qpdf, poppler and mupdf.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber } from "pdf-lib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { composeDocument } from "../../page/src/output/compose";
import type { FieldEntry } from "../../page/src/core/formField";
import { qpdfCheck } from "../support/poppler";
import { buildForm, type FixtureField } from "./support/formFixture";
import {
  boxDistance,
  inkBox,
  qpdfFields,
  qpdfText,
  renderMupdf,
  renderPoppler,
  squeezed,
  textInRect,
} from "./support/formCheck";
import { findFace, hasTool, HbFontHost } from "./support/hbFontHost";

const tools = [
  "hb-shape",
  "hb-subset",
  "fc-match",
  "fc-query",
  "pdftotext",
  "pdftoppm",
  "qpdf",
  "mutool",
];
const helvetica = tools.every(hasTool)
  ? (findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans"))
  : null;
const cjk = helvetica ? findFace("Noto Sans CJK JP", "Noto Sans CJK JP") : null;
const arabic = helvetica ? findFace("Noto Naskh Arabic", "Noto Naskh Arabic") : null;
const ready = !!(helvetica && cjk && arabic);

const PAGE_HEIGHT = 700;
const PAGE_WIDTH = 420;
let dir = "";
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), "velloria-forms-"));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

let count = 0;
async function fill(source: Uint8Array, fields: FieldEntry[], host?: HbFontHost) {
  const bytes = await composeDocument(source, [], 1, { fonts: host, fields });
  const path = join(dir, `filled${count++}.pdf`);
  writeFileSync(path, bytes);
  return { bytes, path };
}

const host = () => new HbFontHost([helvetica!, cjk!, arabic!]);

// What each script types: the values and what the reader must find in each field.
const scripts: { label: string; entries: FieldEntry[]; shown: Record<string, string> }[] = [
  {
    label: "Latin with Polish letters",
    entries: [
      { name: "name", value: "Łódź Zażółć" },
      {
        name: "notes",
        value: "Pierwsza linia\nDruga linia, która jest dość długa, aby się zawinąć",
      },
      { name: "code", value: "ŁÓDŹ12" },
      { name: "pin", value: "secret" },
      { name: "amount", value: "1 234,50 zł" },
      { name: "turned", value: "Łódź" },
      { name: "person.last", value: "Gęślą" },
      { name: "agree", value: "Yes" },
      { name: "country", value: "pl" },
      { name: "langs", value: ["English", "Polski"] },
    ],
    shown: {
      name: "Łódź Zażółć",
      notes: "Pierwsza linia Druga linia, która jest dość długa, aby się zawinąć",
      code: "ŁÓDŹ12",
      amount: "1 234,50 zł",
      "person.last": "Gęślą",
      country: "Polska",
      kept: "Zoë",
    },
  },
  {
    label: "Japanese and Arabic",
    entries: [
      { name: "name", value: "東京千代田区" },
      { name: "notes", value: "مرحبا بالعالم\nسطر ثان" },
      { name: "code", value: "東京ab" },
      { name: "amount", value: "مئة" },
      { name: "person.last", value: "山田" },
      { name: "country", value: "jp" },
      { name: "langs", value: ["日本語", "العربية"] },
    ],
    shown: {
      name: "東京千代田区",
      code: "東京ab",
      amount: "مئة",
      "person.last": "山田",
      country: "日本",
      kept: "Zoë",
    },
  },
];

describe.skipIf(!ready)("filling a generated form", () => {
  let source: Uint8Array;
  let rects: Map<string, FixtureField>;
  beforeAll(async () => {
    ({ bytes: source, fields: rects } = await buildForm({ needAppearances: true, xfa: true }));
  });

  describe.each(scripts)("$label", ({ entries, shown }) => {
    let path = "";
    let saved: PDFDocument;
    beforeAll(async () => {
      const out = await fill(source, entries, host());
      path = out.path;
      saved = await PDFDocument.load(out.bytes);
    }, 120_000);

    it("passes qpdf's check", () => {
      const { code, output } = qpdfCheck(path);
      expect(output).not.toMatch(/WARNING/);
      expect(code).toBe(0);
    });

    it("stores the values, and only the fields' own state names", () => {
      const fields = qpdfFields(path);
      for (const e of entries) {
        const [first] = fields.get(e.name)!;
        if (e.name === "pin") expect(first!.value).toBeNull();
        else if (e.name === "agree") {
          expect(first!.value).toBe("/Yes");
          expect(first!.annotation.appearancestate).toBe("/Yes");
        } else if (typeof e.value === "string") {
          const stored = e.name === "notes" ? e.value.replace(/\n/g, "\r") : e.value;
          expect(qpdfText(first!.value)).toBe(stored);
        }
      }
      expect(qpdfText(fields.get("kept")![0]!.value)).toBe("Zoë");
      // Given looks of its own, showing the state it held.
      const [ticked] = fields.get("ticked")!;
      expect([ticked!.value, ticked!.annotation.appearancestate]).toEqual(["/Yes", "/Yes"]);
    });

    it("writes a list's chosen values and their indices", () => {
      const langs = entries.find((e) => e.name === "langs")!.value as string[];
      const form = saved.catalog.lookup(PDFName.of("AcroForm"), PDFDict);
      const list = form
        .lookup(PDFName.of("Fields"), PDFArray)
        .asArray()
        .map((r) => saved.context.lookup(r) as PDFDict)
        .find((f) => f.get(PDFName.of("T"))?.toString().includes("langs"))!;
      const v = list.lookup(PDFName.of("V"), PDFArray);
      expect(
        v.asArray().map((s) => (s as unknown as { decodeText(): string }).decodeText()),
      ).toEqual(langs);
      const all = ["English", "Polski", "日本語", "العربية"];
      expect(
        list
          .lookup(PDFName.of("I"), PDFArray)
          .asArray()
          .map((n) => (n as PDFNumber).asNumber()),
      ).toEqual(langs.map((l) => all.indexOf(l)).sort());
    });

    it("drops what would hide the new values: NeedAppearances, XFA", () => {
      const form = saved.catalog.lookup(PDFName.of("AcroForm"), PDFDict);
      expect(form.has(PDFName.of("NeedAppearances"))).toBe(false);
      expect(form.has(PDFName.of("XFA"))).toBe(false);
      expect(form.has(PDFName.of("DR"))).toBe(true);
      expect(form.has(PDFName.of("DA"))).toBe(true);
    });

    it("shows each value where its field is, to poppler's text reading", () => {
      for (const [name, text] of Object.entries(shown)) {
        const rect = rects.get(name)!.rect;
        const read = textInRect(path, rect, PAGE_HEIGHT);
        expect(squeezed(read), name).toBe(squeezed(text));
      }
    });

    it("draws every field alike in poppler and mupdf", () => {
      const poppler = renderPoppler(path);
      const mupdf = renderMupdf(path);
      for (const { name, rect } of rects.values()) {
        const a = inkBox(poppler, rect, PAGE_HEIGHT);
        const b = inkBox(mupdf, rect, PAGE_HEIGHT);
        expect(
          boxDistance(a, b),
          `${name}: ${JSON.stringify(a)} ${JSON.stringify(b)}`,
        ).toBeLessThanOrEqual(2);
      }
    });
  });

  it("chooses one radio by its widget and turns the others off", async () => {
    const { widgets } = await readWidgets(source);
    const b = widgets.find((w) => w.name === "choice" && w.ordinal === 1)!;
    const { path } = await fill(source, [{ name: "choice", value: "B", widget: b }], host());
    const kids = qpdfFields(path).get("choice")!;
    expect(kids.map((k) => k.annotation.appearancestate)).toEqual(["/Off", "/B"]);
    expect(kids[0]!.value).toBe("/B");
  }, 60_000);

  it("keeps the look of an unfilled field whose text no font here draws, and the flag it needs", async () => {
    // No Arabic face: the list's Arabic option cannot be drawn.
    const latinOnly = new HbFontHost([helvetica!, cjk!]);
    const { bytes } = await fill(source, [{ name: "name", value: "Łódź" }], latinOnly);
    const doc = await PDFDocument.load(bytes);
    const widgets = await readWidgets(bytes);
    const langs = widgets.widgets.find((w) => w.name === "langs")!;
    const name = widgets.widgets.find((w) => w.name === "name")!;
    expect(langs.dict.has(PDFName.of("AP"))).toBe(false);
    expect(name.dict.has(PDFName.of("AP"))).toBe(true);
    const form = doc.catalog.lookup(PDFName.of("AcroForm"), PDFDict);
    expect(form.has(PDFName.of("NeedAppearances"))).toBe(true);
  }, 60_000);

  it("shows the new values in a flattened copy", async () => {
    const bytes = await composeDocument(source, [], 1, {
      fonts: host(),
      fields: [
        { name: "name", value: "Łódź 東京" },
        { name: "agree", value: "Yes" },
      ],
      formChoice: async () => "flatten",
    });
    const path = join(dir, "flattened.pdf");
    writeFileSync(path, bytes);
    expect(qpdfFields(path).size).toBe(0);
    expect(squeezed(textInRect(path, rects.get("name")!.rect, PAGE_HEIGHT))).toBe("Łódź東京");
    expect(inkBox(renderPoppler(path), rects.get("agree")!.rect, PAGE_HEIGHT)).not.toBeNull();
  }, 60_000);

  it("fills a form whose page qpdf turned, alike in poppler and mupdf", async () => {
    const plain = join(dir, "upright.pdf");
    const turnedPath = join(dir, "turned-page.pdf");
    writeFileSync(plain, source);
    execFileSync("qpdf", ["--rotate=+90:1", plain, turnedPath]);
    const { path } = await fill(
      new Uint8Array(readFileSync(turnedPath)),
      scripts[0]!.entries,
      host(),
    );
    const { code, output } = qpdfCheck(path);
    expect(output).not.toMatch(/WARNING/);
    expect(code).toBe(0);
    expect(qpdfText(qpdfFields(path).get("name")![0]!.value)).toBe("Łódź Zażółć");
    // The page is shown turned a quarter clockwise: a field's rectangle on
    // it runs from its bottom edge (left) and its left edge (top).
    const shown = ([x1, y1, x2, y2]: readonly number[]) => [
      y1!,
      PAGE_WIDTH - x2!,
      y2!,
      PAGE_WIDTH - x1!,
    ];
    const poppler = renderPoppler(path);
    const mupdf = renderMupdf(path);
    expect(poppler.width).toBeGreaterThan(poppler.height);
    for (const { name, rect } of rects.values()) {
      const a = inkBox(poppler, shown(rect), PAGE_WIDTH);
      const b = inkBox(mupdf, shown(rect), PAGE_WIDTH);
      expect(
        boxDistance(a, b),
        `${name}: ${JSON.stringify(a)} ${JSON.stringify(b)}`,
      ).toBeLessThanOrEqual(2);
    }
    const name = shown(rects.get("name")!.rect);
    expect(inkBox(poppler, name, PAGE_WIDTH)).not.toBeNull();
    expect(squeezed(textInRect(path, name, PAGE_WIDTH))).toBe("ŁódźZażółć");
  }, 60_000);

  it("refuses a value for a field the copy does not have, and writes nothing", async () => {
    await expect(fill(source, [{ name: "nowhere", value: "x" }], host())).rejects.toThrow(
      "The form field “nowhere” is not in the document being saved.",
    );
  }, 60_000);
});

describe("a save without field values", () => {
  it("leaves the form as it is", async () => {
    const { bytes } = await buildForm({ needAppearances: true, xfa: true });
    const plain = await composeDocument(bytes, [], 1, {});
    const withNone = await composeDocument(bytes, [], 1, { fields: [] });
    expect(Buffer.from(withNone).equals(Buffer.from(plain))).toBe(true);
    const doc = await PDFDocument.load(withNone);
    const form = doc.catalog.lookup(PDFName.of("AcroForm"), PDFDict);
    expect(form.has(PDFName.of("NeedAppearances"))).toBe(true);
    expect(form.has(PDFName.of("XFA"))).toBe(true);
  });
});

/** The writer's own reading of the widgets (for their keys). */
async function readWidgets(bytes: Uint8Array) {
  const { locateWidgets } = await import("../../page/src/output/fieldLocate");
  const doc = await PDFDocument.load(bytes);
  return locateWidgets(doc, doc.getPages());
}

describe("a copy of a form with usage rights", () => {
  it("drops the usage-rights signature the rewrite breaks, and keeps a certification", async () => {
    const cases = [
      { perms: { UR3: true, DocMDP: true }, kept: ["DocMDP"] },
      { perms: { UR3: true }, kept: null },
      { perms: { UR: true }, kept: null },
    ];
    for (const { perms, kept } of cases) {
      const { bytes } = await buildForm({ needAppearances: true, xfa: false });
      const doc = await PDFDocument.load(bytes);
      const sig = doc.context.register(doc.context.obj({ Type: "Sig", Filter: "Adobe.PPKLite" }));
      const dict = doc.context.obj({});
      for (const key of Object.keys(perms)) dict.set(PDFName.of(key), sig);
      doc.catalog.set(PDFName.of("Perms"), dict);
      const out = await composeDocument(await doc.save(), [], 1, {
        fields: [{ name: "name", value: "Zoë" }],
        fonts: ready ? host() : undefined,
      });
      const saved = await PDFDocument.load(out);
      const left = saved.catalog.lookup(PDFName.of("Perms"));
      expect(
        left instanceof PDFDict ? left.keys().map((k) => k.decodeText()) : null,
        JSON.stringify(perms),
      ).toEqual(kept);
    }
  }, 60_000);
});
