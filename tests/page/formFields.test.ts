// Filling a form's own fields on screen, in Chromium with the bridge double:
// one element per widget with the role and name of its kind, the form's Tab
// order across pages, Space and arrows, MaxLen, same-name widgets, read-only
// and hidden fields, undo, and the values a save writes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import { openLoaded, saveThroughUi, settled, statusText } from "./actions";
import { CRASH_RESTORED } from "../support/notices";
import { makeKindsPdf } from "../support/fieldKinds";
import { makeFormPdf } from "../support/formFixture";
import { PDFDict, PDFDocument, PDFName, PDFString } from "pdf-lib";
import { boxOfColour, qpdfCheck, renderPage } from "../support/poppler";
import { parseJournal } from "../../page/src/recovery/model/journal";
import { findFace, HbFontHost } from "../unit/support/hbFontHost";

const s = sharedSession();
let form: Uint8Array;

const helvetica = findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
const fallbacks = ["Noto Sans", "Noto Sans CJK SC"].map((f) => findFace(f, f));

beforeAll(async () => {
  form = await makeKindsPdf();
  s.host.fonts = new HbFontHost([helvetica, ...fallbacks].filter((f) => f !== null));
});

beforeEach(async () => {
  await openLoaded(s, form, "/docs/kinds.pdf");
  await s.page.waitForSelector('.page:nth-child(2) .field[data-field="address.town"]', {
    state: "attached",
  });
});

const editor = (name: string, nth = 0) =>
  s.page.locator(`.field[data-field="${name}"] .field-editor`).nth(nth);

/** What a screen reader meets, in Tab order: the focused element's role and name. */
async function focused() {
  return s.page.evaluate(() => {
    const el = document.activeElement as HTMLElement;
    const page = Array.from(document.querySelectorAll(".page")).indexOf(el.closest(".page")!);
    return `${page}:${el.closest<HTMLElement>(".field")?.dataset.field ?? el.tagName}`;
  });
}

/** The fields' values as the writer saved them: name → /V. */
function savedValues(pdf: Uint8Array): Record<string, unknown> {
  const dir = mkdtempSync(join(tmpdir(), "velloria-fields-"));
  try {
    const file = join(dir, "out.pdf");
    writeFileSync(file, pdf);
    const json = JSON.parse(
      execFileSync("qpdf", ["--json", "--json-key=acroform", file], { encoding: "utf8" }),
    ) as {
      acroform: {
        fields: { fullname: string; value: unknown; annotation: { appearancestate: string } }[];
      };
    };
    const out: Record<string, unknown> = {};
    const text = (v: unknown): unknown =>
      typeof v === "string" ? v.replace(/^u:/, "") : Array.isArray(v) ? v.map(text) : v;
    for (const f of json.acroform.fields) {
      const as = f.annotation.appearancestate;
      out[as && as !== "" ? `${f.fullname}@${String(as)}` : f.fullname] = text(f.value);
    }
    return out;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("the fields of a form", () => {
  it("gives each widget an element of its kind's role, named by its tooltip else its partial name", async () => {
    const shown = await s.page.evaluate(() =>
      Array.from(document.querySelectorAll(".field")).map((node) => {
        const f = node as HTMLElement;
        const e = f.querySelector(".field-editor") as HTMLElement;
        const type = e.getAttribute("type");
        return [
          f.dataset.field,
          e.tagName.toLowerCase() +
            (type ? `:${type}` : "") +
            (e.hasAttribute("multiple") ? ":multiple" : ""),
          e.getAttribute("aria-label"),
          (e as HTMLInputElement).readOnly || (e as HTMLInputElement).disabled,
        ];
      }),
    );
    expect(shown).toEqual([
      ["name", "input:text", "name", false],
      ["amount", "input:text", "Amount due", false],
      ["notes", "textarea", "notes", false],
      ["pin", "input:password", "pin", false],
      ["code", "input:text", "code", false],
      ["fixed", "input:text", "fixed", true],
      ["agree", "input:checkbox", "agree", false],
      ["colour", "input:radio", "colour", false],
      ["colour", "input:radio", "colour", false],
      ["country", "select", "country", false],
      ["city", "input:text", "city", false],
      ["pets", "select:multiple", "pets", false],
      ["name", "input:text", "name", false],
      // Named by its own partial name, not the full "address.town".
      ["address.town", "input:text", "town", false],
    ]);
    // The hidden field shows nothing; the read-only one holds its value.
    await expect(editor("fixed").inputValue()).resolves.toBe("As printed");
  });

  it("names a field the viewer left unnamed by the tooltip the host finds for it or its parent", async () => {
    s.host.fieldNames = {
      "address.town": "Town of residence",
      pets: "Pets at home",
      // A widget's own tooltip comes first.
      amount: "Something else",
    };
    s.host.calls = [];
    try {
      await openLoaded(s, form, "/docs/kinds-named.pdf");
      await s.page.waitForSelector('.field[data-field="address.town"]', { state: "attached" });
      await expect
        .poll(() => editor("address.town").getAttribute("aria-label"))
        .toBe("Town of residence");
      expect(await editor("pets").getAttribute("aria-label")).toBe("Pets at home");
      expect(await editor("amount").getAttribute("aria-label")).toBe("Amount due");
      expect(await editor("notes").getAttribute("aria-label")).toBe("notes");
      // Asked once for the document, by its token, however many pages it has.
      const asked = s.host.callsOf("pdf_field_names");
      expect(asked).toHaveLength(1);
      expect(String(asked[0]!.args.token)).toMatch(/^\d{32}$/);
    } finally {
      s.host.fieldNames = undefined;
    }
  });

  it("follows the form's reading order with Tab across pages, and back with Shift+Tab", async () => {
    await editor("name").focus();
    const order = [await focused()];
    for (let i = 0; i < 13; i++) {
      await s.page.keyboard.press("Tab");
      order.push(await focused());
    }
    expect(order).toEqual([
      "0:name",
      "0:amount",
      "0:notes",
      "0:pin",
      "0:code",
      "0:fixed",
      "0:agree",
      "0:colour",
      "0:colour",
      "0:country",
      "0:city",
      "0:pets",
      "1:name",
      "1:address.town",
    ]);
    await s.page.keyboard.press("Shift+Tab");
    expect(await focused()).toBe("1:name");
  });

  it("mirrors a text into every widget of its field, and keeps to MaxLen in characters", async () => {
    await editor("name").click();
    await s.page.keyboard.type("Łódź 東京");
    await expect(editor("name", 1).inputValue()).resolves.toBe("Łódź 東京");
    // The text is drawn over the page with the size the layout chose.
    await s.page.waitForSelector('.field[data-field="name"][data-drawn="true"] svg text');
    await editor("code").click();
    await s.page.keyboard.type("e\u0301xyz9");
    await expect(editor("code").inputValue()).resolves.toBe("e\u0301xyz");
    await editor("fixed").click();
    await s.page.keyboard.type("no");
    await expect(editor("fixed").inputValue()).resolves.toBe("As printed");
  });

  it("toggles a box with Space and moves within a radio group with the arrows", async () => {
    await editor("agree").focus();
    await s.page.keyboard.press("Space");
    await expect(editor("agree").isChecked()).resolves.toBe(true);
    await s.page.keyboard.press("Space");
    await expect(editor("agree").isChecked()).resolves.toBe(false);
    await editor("colour", 0).click();
    await expect(editor("colour", 0).isChecked()).resolves.toBe(true);
    await s.page.keyboard.press("ArrowRight");
    await expect(editor("colour", 1).isChecked()).resolves.toBe(true);
    await expect(editor("colour", 0).isChecked()).resolves.toBe(false);
    expect(await focused()).toBe("0:colour");
  });

  it("leaves a combo box without a value unchosen, and a letter chooses even its first option", async () => {
    await expect(editor("country").inputValue()).resolves.toBe("");
    await editor("country").focus();
    await s.page.keyboard.press("f");
    await expect(editor("country").inputValue()).resolves.toBe("fr");
    expect(await s.page.locator("#undo-btn").isDisabled()).toBe(false);
    await s.page.click("#undo-btn");
    await expect(editor("country").inputValue()).resolves.toBe("");
  });

  it("undoes and redoes a field's typing as one step, and a tick as another", async () => {
    await editor("name").click();
    await s.page.keyboard.type("Ann");
    await editor("agree").click();
    await s.page.click("#undo-btn");
    await expect(editor("agree").isChecked()).resolves.toBe(false);
    await expect(editor("name").inputValue()).resolves.toBe("Ann");
    await s.page.click("#undo-btn");
    await expect(editor("name", 1).inputValue()).resolves.toBe("");
    await s.page.waitForSelector('.field[data-field="name"]:not([data-drawn])', {
      state: "attached",
    });
    expect(await s.page.locator("#undo-btn").isDisabled()).toBe(true);
    await s.page.click("#redo-btn");
    await expect(editor("name", 1).inputValue()).resolves.toBe("Ann");
    await s.page.click("#redo-btn");
    await expect(editor("agree").isChecked()).resolves.toBe(true);
    expect(await s.page.locator("#doc-modified").isHidden()).toBe(false);
  });

  it("keeps filled values in the recovery journal, never a password", async () => {
    s.host.journals.clear();
    await editor("pin").click();
    await s.page.keyboard.type("4321");
    await editor("name").click();
    await s.page.keyboard.type("Kept");
    await editor("pets").selectOption(["Dog"]);
    await expect
      .poll(
        () => {
          const entry = s.host.journals.get("/docs/kinds.pdf");
          const parsed = entry && parseJournal(new TextDecoder().decode(entry.body));
          return parsed && parsed.ok ? parsed.journal.fields : null;
        },
        { timeout: 10_000 },
      )
      .toEqual([
        { name: "name", value: "Kept" },
        { name: "pets", value: ["Dog"] },
      ]);
    const body = new TextDecoder().decode(s.host.journals.get("/docs/kinds.pdf")!.body);
    expect(body).not.toContain("4321");
  });

  it("saves what was filled: /V of text, box, radio and choices, /AS of the widgets", async () => {
    await editor("name").click();
    await s.page.keyboard.type("Zoë Kraków");
    await editor("agree").click();
    await editor("colour", 1).click();
    await editor("country").selectOption("pl");
    await editor("pets").selectOption(["Cat", "Fish"]);
    await editor("pin").click();
    await s.page.keyboard.type("1234");
    s.host.askAnswers.push(0);
    s.host.saveAnswers.push("/out/filled.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to filled.pdf");
    const values = savedValues(s.host.files.get("/out/filled.pdf")!);
    expect(values).toMatchObject({
      name: "Zoë Kraków",
      "agree@/Yes": "/Yes",
      "colour@/Blue": "/Blue",
      "colour@/Off": "/Blue",
      country: "pl",
      pets: ["Cat", "Fish"],
    });
    // A password is never stored.
    expect(values.pin ?? null).toBe(null);
  });
});

describe("filled fields after a crash", () => {
  it("come back from the journal onto the same form, undoable, and are kept again", async () => {
    const path = "/docs/kinds.pdf";
    s.host.journals.clear();
    await editor("name").click();
    await s.page.keyboard.type("Łódź 東京");
    await editor("pin").click();
    await s.page.keyboard.type("4321");
    await editor("agree").click();
    await editor("colour", 1).click();
    await editor("country").selectOption("pl");
    await editor("city").click();
    await s.page.keyboard.type("Gdańsk");
    await editor("pets").selectOption(["Cat", "Fish"]);
    const written = () => {
      const entry = s.host.journals.get(path);
      const parsed = entry && parseJournal(new TextDecoder().decode(entry.body));
      return parsed && parsed.ok ? parsed.journal.fields.map((f) => f.name) : null;
    };
    await expect
      .poll(written, { timeout: 10_000 })
      .toEqual(["name", "agree", "colour", "country", "city", "pets"]);
    const entry = s.host.journals.get(path)!;
    const stored = {
      source: path,
      size: entry.size,
      sha256: entry.sha256,
      writtenAt: Date.UTC(2026, 11, 16, 14, 32),
      body: new TextDecoder().decode(entry.body),
    };

    s.host.recoveryStart = {
      left: [],
      setAside: [],
      folder: "/state/velloria",
      crashes: 1,
      current: stored,
    };
    try {
      await s.page.reload();
      await settled(s.page);
      await s.page.waitForSelector('.page:nth-child(2) .field[data-field="address.town"]', {
        state: "attached",
      });
      expect(await statusText(s.page)).toBe(CRASH_RESTORED);
    } finally {
      s.host.recoveryStart = undefined;
    }
    const pets = () =>
      editor("pets").evaluate((e) =>
        Array.from((e as HTMLSelectElement).selectedOptions, (o) => o.value),
      );
    // Both widgets of the name, the box, the second radio, the choices; the
    // password was never kept, so it comes back empty.
    await expect(editor("name", 0).inputValue()).resolves.toBe("Łódź 東京");
    await expect(editor("name", 1).inputValue()).resolves.toBe("Łódź 東京");
    await expect(editor("agree").isChecked()).resolves.toBe(true);
    await expect(editor("colour", 0).isChecked()).resolves.toBe(false);
    await expect(editor("colour", 1).isChecked()).resolves.toBe(true);
    await expect(editor("country").inputValue()).resolves.toBe("pl");
    await expect(editor("city").inputValue()).resolves.toBe("Gdańsk");
    expect(await pets()).toEqual(["Cat", "Fish"]);
    await expect(editor("pin").inputValue()).resolves.toBe("");
    // The text is drawn as before the crash, and the document is unsaved work.
    await s.page.waitForSelector('.field[data-field="name"][data-drawn="true"] svg text', {
      state: "attached",
    });
    expect(await s.page.locator("#doc-modified").isHidden()).toBe(false);
    // Each field put back is a change of its own, as each item is: undone,
    // the last shows the file's value again, the others stay.
    await s.page.click("#undo-btn");
    expect(await pets()).toEqual([]);
    await expect(editor("name", 1).inputValue()).resolves.toBe("Łódź 東京");
    await s.page.click("#redo-btn");
    expect(await pets()).toEqual(["Cat", "Fish"]);
    await expect
      .poll(written, { timeout: 10_000 })
      .toEqual(["name", "agree", "colour", "country", "city", "pets"]);
  });
});

/** A page with a check box that has no looks of its own (/AP): the viewer
 * must draw it. */
async function bareBoxPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const ctx = doc.context;
  const page = doc.addPage([612, 792]);
  const box = ctx.register(
    ctx.obj({
      Type: "Annot",
      Subtype: "Widget",
      FT: "Btn",
      T: PDFString.of("bare"),
      Rect: [100, 600, 130, 630],
      F: 4,
      P: page.ref,
      V: PDFName.of("Off"),
      AS: PDFName.of("Off"),
      MK: { BC: [0, 0, 0] },
      DA: PDFString.of("/ZaDb 0 Tf 0 g"),
    }),
  );
  page.node.set(PDFName.Annots, ctx.obj([box]));
  doc.catalog.set(PDFName.of("AcroForm"), ctx.obj({ Fields: [box] }));
  return doc.save({ useObjectStreams: false });
}

/** Dark pixels of the page's picture under a field's element. */
const inkUnder = (name: string) =>
  s.page.evaluate((field) => {
    const el = document.querySelector<HTMLElement>(`.field[data-field="${field}"]`)!;
    const canvas = el.closest(".page")!.querySelector("canvas")!;
    const c = canvas.getBoundingClientRect();
    const f = el.getBoundingClientRect();
    const k = canvas.width / c.width;
    const [x, y] = [Math.round((f.left - c.left) * k), Math.round((f.top - c.top) * k)];
    const [w, h] = [Math.round(f.width * k), Math.round(f.height * k)];
    const data = canvas.getContext("2d")!.getImageData(x + 3, y + 3, w - 6, h - 6).data;
    let ink = 0;
    for (let i = 0; i < data.length; i += 4)
      if (data[i]! + data[i + 1]! + data[i + 2]! < 300) ink++;
    return ink;
  }, name);

describe("a check box without looks of its own", () => {
  it("shows a mark when ticked and none when not", async () => {
    await openLoaded(s, await bareBoxPdf(), "/docs/bare.pdf");
    await s.page.waitForSelector('.field[data-field="bare"] .field-editor', { state: "attached" });
    expect(await inkUnder("bare")).toBe(0);
    await editor("bare").click();
    await expect(editor("bare").isChecked()).resolves.toBe(true);
    await expect.poll(() => inkUnder("bare"), { timeout: 10_000 }).toBeGreaterThan(20);
    await editor("bare").click();
    await expect.poll(() => inkUnder("bare"), { timeout: 10_000 }).toBe(0);
  });
});

/** A radio group of two kids with no looks of their own (no /AP), with or
 * without export values in /Opt. */
async function bareRadiosPdf(opt: string[] | null): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const ctx = doc.context;
  const page = doc.addPage([612, 792]);
  const group = ctx.register(
    ctx.obj({
      FT: "Btn",
      T: PDFString.of("drink"),
      Ff: (1 << 15) | (1 << 14),
      V: PDFName.of("Off"),
      DA: PDFString.of("/ZaDb 0 Tf 0 g"),
      ...(opt ? { Opt: opt.map((o) => PDFString.of(o)) } : {}),
    }),
  );
  const kids = [100, 200].map((x) =>
    ctx.register(
      ctx.obj({
        Type: "Annot",
        Subtype: "Widget",
        Parent: group,
        Rect: [x, 600, x + 30, 630],
        F: 4,
        P: page.ref,
        AS: PDFName.of("Off"),
        MK: { BC: [0, 0, 0] },
      }),
    ),
  );
  ctx.lookup(group, PDFDict).set(PDFName.of("Kids"), ctx.obj(kids));
  page.node.set(PDFName.Annots, ctx.obj(kids));
  doc.catalog.set(PDFName.of("AcroForm"), ctx.obj({ Fields: [group] }));
  return doc.save({ useObjectStreams: false });
}

describe("radios without looks of their own", () => {
  it.each([
    ["their /Opt export value", ["Tea", "Coffee"], "/Coffee"],
    ["a name made for them", null, "/Choice1.2"],
  ])("can be chosen, shown with a dot, and saved under %s", async (_, opt, state) => {
    await openLoaded(s, await bareRadiosPdf(opt), "/docs/radios.pdf");
    await s.page.waitForSelector('.field[data-field="drink"] .field-editor', { state: "attached" });
    const dot = (i: number) =>
      editor("drink", i).evaluate((e) => getComputedStyle(e).backgroundImage !== "none");
    await editor("drink", 1).click();
    await expect(editor("drink", 1).isChecked()).resolves.toBe(true);
    expect([await dot(0), await dot(1)]).toEqual([false, true]);
    s.host.saveAnswers.push("/out/radios.pdf");
    expect(await saveThroughUi(s.page)).toBe("Saved to radios.pdf");
    const saved = s.host.files.get("/out/radios.pdf")!;
    expect(savedValues(saved)).toEqual({ "drink@/Off": state, [`drink@${state}`]: state });
    expect(qpdfCheck(saved).code).toBe(0);
    // Poppler draws the chosen radio's dot, and nothing in the other.
    const r = renderPage(saved, 1, ["-r", "72"]);
    const inkIn = (x: number) =>
      boxOfColour(r, [0, 0, 0], 60, { x0: x + 8, y0: 170, x1: x + 22, y1: 184 });
    expect(inkIn(100)).toBeNull();
    expect(inkIn(200)).not.toBeNull();
  });
});

describe("fields on a turned page", () => {
  it("turn their editors with the page, so typing runs along the field", async () => {
    await openLoaded(
      s,
      await makeFormPdf({
        width: 612,
        height: 792,
        rotate: 90,
        widgets: [{ name: "wide", rect: [100, 600, 400, 640], bg: [0.9, 0.9, 1] }],
      }),
      "/docs/turned.pdf",
    );
    await s.page.waitForSelector('.field[data-field="wide"] .field-editor', { state: "attached" });
    const shape = () =>
      s.page.evaluate(() => {
        const field = document.querySelector<HTMLElement>('.field[data-field="wide"]')!;
        const editor = field.querySelector<HTMLElement>(".field-editor")!;
        const [f, e] = [field.getBoundingClientRect(), editor.getBoundingClientRect()];
        return {
          // Laid out along the field (300 × 40), turned a quarter clockwise.
          long: editor.offsetWidth > editor.offsetHeight * 4,
          transform: getComputedStyle(editor).transform,
          // Covering the field as shown, a tall box on the turned page.
          covers:
            Math.abs(f.left - e.left) < 1.5 &&
            Math.abs(f.top - e.top) < 1.5 &&
            Math.abs(f.width - e.width) < 1.5 &&
            Math.abs(f.height - e.height) < 1.5,
          tall: f.height > f.width * 4,
        };
      });
    expect(await shape()).toEqual({
      long: true,
      transform: "matrix(0, 1, -1, 0, 0, 0)",
      covers: true,
      tall: true,
    });
    await editor("wide").click();
    await s.page.keyboard.type("Along");
    await s.page.waitForSelector('.field[data-field="wide"][data-drawn="true"] svg text', {
      state: "attached",
    });
  });
});

/** The colour of the page's picture at a point of a field's element (fx, fy:
 * fractions of its box from the top left). */
const pictureAt = (name: string, fx: number, fy = 0.5) =>
  s.page.evaluate(
    ([field, fx, fy]) => {
      const el = document.querySelector<HTMLElement>(`.field[data-field="${field}"]`)!;
      const canvas = el.closest(".page")!.querySelector("canvas")!;
      const c = canvas.getBoundingClientRect();
      const f = el.getBoundingClientRect();
      const k = canvas.width / c.width;
      const x = Math.round((f.left + f.width * fx - c.left) * k);
      const y = Math.round((f.top + f.height * fy - c.top) * k);
      return [...canvas.getContext("2d")!.getImageData(x, y, 1, 1).data.slice(0, 3)];
    },
    [name, fx, fy] as const,
  );

describe("a field typed into, whose widget paints a background", () => {
  const BG: [number, number, number] = [0.6, 0.8, 1];
  const BG_RGB = [153, 204, 255];
  const OTHER: [number, number, number] = [1, 0.8, 0.6];
  const OTHER_RGB = [255, 204, 153];
  const WHITE = [255, 255, 255];
  /** Marks the page's picture, to tell whether it was drawn again. */
  const markPicture = () =>
    s.page.evaluate(
      () => (document.querySelector<HTMLElement>(".page canvas")!.dataset.mark = "1"),
    );
  const samePicture = () =>
    s.page.evaluate(
      () => document.querySelector<HTMLElement>(".page canvas")!.dataset.mark === "1",
    );

  beforeEach(async () => {
    await openLoaded(
      s,
      await makeFormPdf({
        width: 612,
        height: 792,
        widgets: [
          { name: "alone", rect: [100, 600, 300, 630], bg: BG },
          { name: "under", rect: [100, 500, 300, 530], bg: BG },
          { name: "over", rect: [250, 510, 400, 540], bg: OTHER },
        ],
      }),
      "/docs/backgrounds.pdf",
    );
    await s.page.waitForSelector('.page[data-rendered="true"] .field[data-field="over"]', {
      state: "attached",
    });
  });

  it("leaves the picture at once: what lies beneath shows, the page is not drawn again", async () => {
    expect(await pictureAt("alone", 0.5)).toEqual(BG_RGB);
    await markPicture();
    await editor("alone").click();
    await s.page.keyboard.press("A");
    await s.page.waitForSelector('.field[data-field="alone"][data-drawn="true"] svg text', {
      state: "attached",
    });
    // Its edges too: nothing of the background is left beside the text.
    for (const [fx, fy] of [
      [0.5, 0.5],
      [0.002, 0.05],
      [0.998, 0.95],
    ] as const)
      expect(await pictureAt("alone", fx, fy)).toEqual(WHITE);
    expect(await pictureAt("under", 0.2)).toEqual(BG_RGB);
    expect(await samePicture()).toBe(true);
  });

  it("leaves the picture by drawing the page again when it touches another widget", async () => {
    await markPicture();
    await editor("under").click();
    await s.page.keyboard.press("A");
    await expect.poll(() => pictureAt("under", 0.2), { timeout: 10_000 }).toEqual(WHITE);
    expect(await samePicture()).toBe(false);
    // The other keeps its background, where the two meet too.
    expect(await pictureAt("over", 0.8)).toEqual(OTHER_RGB);
    expect(await pictureAt("over", 0.1, 0.9)).toEqual(OTHER_RGB);
  });
});
