// A form's own fields filled in the real program as a user fills them: a
// click into a text field and typing (a second script pasted), Tab to the
// check box and Space, the arrows within the radio group, a letter to choose
// in the combo box and in the list box; saved through the native dialogs and
// read back with qpdf and poppler: the values (/V, /AS), the typed words
// inside the field's own box, and a clean structure.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, openPdf, saveAs, screenBox, waitInPage, waitPageDrawn } from "./actions";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir } from "./fixtures";
import { KINDS, makeKindsPdf } from "../support/fieldKinds";
import { qpdfCheck, wordsOf } from "../support/poppler";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop form filling tests skipped: ${skip}`);

const PAGE_HEIGHT = 792;

/** The field's element that holds the keyboard focus now (test host). */
const focusedField = (app: App) =>
  app.eval<string | null>(
    "const el = document.activeElement; const f = el && el.closest('.field'); " +
      "return f ? `${f.dataset.field}:${el.type ?? el.tagName}` : null",
  );

/** Waits until the page's form holds `value` for the field (test host). */
const waitValue = (app: App, name: string, value: unknown) =>
  app.eval(
    waitInPage(
      `(() => { const v = document.querySelector('.field[data-field=${JSON.stringify(name)}] .field-editor'); ` +
        `if (!v) return false; const got = v.tagName === 'SELECT' ? (v.multiple ? [...v.selectedOptions].map((o) => o.value) : v.value) ` +
        `: v.type === 'checkbox' || v.type === 'radio' ? [...document.querySelectorAll('.field[data-field=${JSON.stringify(name)}] .field-editor')].map((e) => e.checked) : v.value; ` +
        `return JSON.stringify(got) === ${JSON.stringify(JSON.stringify(value))}; })()`,
    ),
  );

interface QpdfField {
  fullname: string;
  value: unknown;
  annotation: { appearancestate: string; rect: number[] };
}

/** The form's fields as qpdf reads the saved file: name → /V, and the /AS of
 * each widget in order. */
function savedForm(file: string): {
  values: Record<string, unknown>;
  states: Record<string, string[]>;
} {
  const json = JSON.parse(
    execFileSync("qpdf", ["--json", "--json-key=acroform", file], { encoding: "utf8" }),
  ) as { acroform: { fields: QpdfField[] } };
  const values: Record<string, unknown> = {};
  const states: Record<string, string[]> = {};
  const text = (v: unknown): unknown =>
    typeof v === "string" ? v.replace(/^u:/, "") : Array.isArray(v) ? v.map(text) : v;
  for (const f of json.acroform.fields) {
    values[f.fullname] = text(f.value);
    if (f.annotation.appearancestate)
      (states[f.fullname] ??= []).push(String(f.annotation.appearancestate));
  }
  return { values, states };
}

describe.skipIf(!!skip)("a form's fields filled in the real program", () => {
  let app: App;
  const dir = new FixtureDir();

  beforeAll(async () => {
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("fills text, box, radio, combo and list by the keyboard and saves them into the form", async () => {
    const pdf = dir.write("kinds.pdf", await makeKindsPdf());
    expect(await openPdf(app, pdf)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
    await app.eval(waitInPage("document.querySelector('.field[data-field=\"pets\"] select')"));

    // What a screen reader meets: each field with the role of its kind and
    // its name; the field on page 2 named by its parent's tooltip, which only
    // the host reads.
    const roles = async (name: string) => (await app.findAll({ name })).map((e) => e.role);
    await app.waitFor({ role: "entry", name: "Town of residence" });
    expect(await roles("Amount due")).toEqual(["entry"]);
    expect(await roles("pin")).toEqual(["password text"]);
    expect(await roles("agree")).toEqual(["check box"]);
    expect(await roles("colour")).toEqual(["radio button", "radio button"]);
    expect(await roles("country")).toEqual(["combo box"]);
    expect(await roles("pets")).toEqual(["list box"]);
    const rows = await app.findAll({
      role: "list item",
      within: { role: "list box", name: "pets" },
    });
    expect(rows.map((e) => e.name)).toEqual(["Cat", "Dog", "Fish"]);
    // An empty combo box reads as empty, not as its first option.
    expect(await app.findAll({ role: "menu item", name: "France", states: ["selected"] })).toEqual(
      [],
    );

    // A click into the field, then typing; a word of another script pasted.
    const name = await screenBox(app, '.field[data-field="name"] .field-editor');
    await app.focusWindow();
    await app.click(Math.round(name.x + 10), Math.round(name.y + name.height / 2));
    await app.eval(
      waitInPage("document.activeElement?.closest('.field')?.dataset.field === 'name'"),
    );
    await app.type("Ann Lee ");
    await app.withClipboard("Łódź 東京", async () => {
      await app.key("ctrl+v");
      await waitValue(app, "name", "Ann Lee Łódź 東京");
    });

    // The form's own order: Tab from the name to the box, Space ticks it.
    for (const next of ["amount", "notes", "pin", "code", "fixed", "agree"]) {
      await app.key("Tab");
      await app.eval(
        waitInPage(
          `document.activeElement?.closest('.field')?.dataset.field === ${JSON.stringify(next)}`,
        ),
      );
    }
    expect(await focusedField(app)).toBe("agree:checkbox");
    await app.key("space");
    await waitValue(app, "agree", [true]);

    // Into the radio group; Space picks the first, an arrow the second.
    await app.key("Tab");
    expect(await focusedField(app)).toBe("colour:radio");
    await app.key("space");
    await waitValue(app, "colour", [true, false]);
    await app.key("Right");
    await waitValue(app, "colour", [false, true]);

    // The combo box: a letter chooses the option it begins, the first one too.
    await app.key("Tab");
    await app.eval(
      waitInPage("document.activeElement?.closest('.field')?.dataset.field === 'country'"),
    );
    await app.type("F");
    await waitValue(app, "country", "fr");

    // The list box: past the editable combo, a letter chooses a row.
    await app.key("Tab");
    await app.key("Tab");
    await app.eval(
      waitInPage("document.activeElement?.closest('.field')?.dataset.field === 'pets'"),
    );
    await app.type("D");
    await waitValue(app, "pets", ["Dog"]);
    await app.eval(waitInPage("document.fonts.status === 'loaded'"));

    const out = dir.file("kinds-filled.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to kinds-filled.pdf");

    const { values, states } = savedForm(out);
    expect(values).toMatchObject({
      name: "Ann Lee Łódź 東京",
      agree: "/Yes",
      colour: "/Blue",
      country: "fr",
      // One row of a multi-select list is written as a single text (as the
      // format allows).
      pets: "Dog",
    });
    expect(states).toMatchObject({ agree: ["/Yes"], colour: ["/Off", "/Blue"] });

    // The typed words stand inside the field's box on both its pages, as
    // poppler reads the appearances the save wrote.
    const [x0, y0, x1, y1] = KINDS.find((k) => k.name === "name")!.rect;
    const inField = wordsOf(readFileSync(out)).filter(
      (w) =>
        w.xMin >= x0 - 1 &&
        w.xMax <= x1 + 1 &&
        w.yMin >= PAGE_HEIGHT - y1 - 1 &&
        w.yMax <= PAGE_HEIGHT - y0 + 1,
    );
    expect(inField.filter((w) => w.page === 0).map((w) => w.text)).toEqual([
      "Ann",
      "Lee",
      "Łódź",
      "東京",
    ]);
    expect(inField.filter((w) => w.page === 1).map((w) => w.text)).toEqual([
      "Ann",
      "Lee",
      "Łódź",
      "東京",
    ]);
    expect(qpdfCheck(new Uint8Array(readFileSync(out))).code).toBe(0);
  });
});
