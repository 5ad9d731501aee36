// The real program as a screen reader and a keyboard user meet it: the
// accessibility tree names the document, its pages and its items, and notices
// arrive in a live region; then a whole open → text → save with keys alone,
// the native dialogs included, read back with poppler.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, addTextItem, openPdf } from "./actions";
import { closeDialogWith, dialogFields, openLocationField, waitForDialog } from "./dialogs";
import { type App, type Match, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { poll } from "./process";
import { savedTo } from "../support/notices";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop accessibility tests skipped: ${skip}`);

/** The notice line as assistive technology finds it: a polite live region. */
const liveRegion: Match = { role: "status bar", attrs: { live: "polite", "xml-roles": "status" } };
const page = (n: number, of: number): Match => ({
  role: "landmark",
  name: `Page ${n} of ${of}`,
  attrs: { "xml-roles": "region" },
});
const focused = (match: Match): Match => ({
  ...match,
  states: [...(match.states ?? []), "focused"],
});

/** Presses `key` and waits until `match` has the keyboard focus. */
async function keyUntilFocused(app: App, key: string, match: Match): Promise<void> {
  await app.key(key);
  await app.waitFor(focused(match));
}

describe.skipIf(!!skip)("what a screen reader finds in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let pdfPath = "";

  beforeAll(async () => {
    pdfPath = dir.write("form.pdf", await makePdf(2));
    // The test host, so that adding the text waits for the item before typing.
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("names the document, its pages and an item; the notice is a live region", async () => {
    expect(await openPdf(app, pdfPath)).toBe(LOADED_NOTICE);
    await app.waitFor({ role: "heading", name: "form.pdf" });
    await app.waitFor({ role: "document web", name: "form.pdf — Velloria" });
    await app.waitFor(page(1, 2));
    await app.waitFor(page(2, 2));
    expect((await app.waitFor(liveRegion)).deepText).toBe(LOADED_NOTICE);

    await addTextItem(app, ["Hello there"]);
    const item: Match = { role: "entry", name: "Text: Hello there", within: page(1, 2) };
    const placed = await app.waitFor(focused(item)).catch(async (e: Error) => {
      const entries = await app.findAll({ role: "entry", within: page(1, 2) });
      const seen = entries.map((en) => `${en.name} [${en.states.join(",")}]`).join("; ");
      throw new Error(`${e.message}; the page has: ${seen}`);
    });
    await app.waitFor({ role: "heading", name: "form.pdf, modified" });
    // Selected, its delete handle shows; a reader meets the text alone, not its glyph.
    expect(placed.text).toBe("Hello there");
    expect(placed.deepText).not.toContain("×");

    // Escape leaves the text selected; Shift+Right moves it 10 px.
    await app.key("Escape");
    await app.key("shift+Right");
    await poll(
      async () => {
        const [now] = await app.findAll(item);
        return now?.extents && now.extents.x === placed.extents!.x + 10 ? true : null;
      },
      10_000,
      "the item 10 px to the right",
    );
  });
});

describe.skipIf(!!skip)("keyboard alone in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let pdfPath = "";
  let outPath = "";

  beforeAll(async () => {
    pdfPath = dir.write("claim.pdf", await makePdf(1));
    outPath = `${dir.path}/signed-by-keys.pdf`;
    app = await launchApp();
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  /** Answers the native file dialog with keys: Ctrl+L (open) or the name field
   * (save), the path typed, Return. The tree is only read, to know when the
   * dialog is ready and what its field shows. */
  async function answerDialogByKeys(path: string, mode: "open" | "save"): Promise<void> {
    const dialog = await waitForDialog(app);
    await app.focusWindow(dialog);
    await app.waitFor({ role: "file chooser" });
    if (mode === "open") await openLocationField(app, dialog, 20_000);
    const shows = async () => {
      const [field] = await dialogFields(app);
      return field?.states.includes("focused") && field.text === path ? true : null;
    };
    // A key typed while the dialog settles can be lost: type it all again then.
    for (let attempt = 1; ; attempt++) {
      await app.key("ctrl+a");
      await app.type(path);
      const shown = await poll(shows, 3000, `the dialog's field to show ${path}`).catch((e) => {
        if (attempt === 5) throw e;
        return false;
      });
      if (shown) break;
    }
    await closeDialogWith(app, dialog, "Return", 20_000);
  }

  it("opens a document, adds a text, types and saves it", async () => {
    await app.focusWindow();
    await keyUntilFocused(app, "Tab", button("Open PDF…"));
    await app.key("Return");
    await answerDialogByKeys(pdfPath, "open");
    await app.waitForText(liveRegion, new RegExp(`^${LOADED_NOTICE.replace(/[.]/g, "\\.")}$`));

    await keyUntilFocused(app, "Tab", button("+ Text", { states: ["enabled"] }));
    await app.key("Return");
    await app.waitFor(focused({ role: "entry", name: "Text: Type here" }));
    await app.type("Signed by keys");
    await app.waitFor(focused({ role: "entry", name: "Text: Signed by keys", within: page(1, 1) }));

    // Escape leaves the text; Shift+Tab goes back to the toolbar's last button.
    await app.key("Escape");
    await keyUntilFocused(app, "shift+Tab", button("Save As…"));
    await app.key("Return");
    await answerDialogByKeys(outPath, "save");
    await app.waitForText(liveRegion, new RegExp(`^${savedTo("signed-by-keys.pdf")}$`), 60_000);

    const text = execFileSync("pdftotext", [outPath, "-"], { encoding: "utf8" });
    expect(text).toContain("Signed by keys");
  });
});
