// Signing in the real program, as a user signs: a signature drawn with the
// pointer on the pad and a name typed in a handwriting style, each placed by
// a click on the page and kept; the copy saved through the native dialog
// holds the drawing as vector strokes (no picture) and the name as text in an
// embedded subset of its style. Started again with the same data folder, the
// kept drawing is placed once more.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdirSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type Box,
  openPdf,
  saveAs,
  screenBox,
  screenOrigin,
  waitInPage,
  waitPageDrawn,
} from "./actions";
import { type App, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { boxWhere, readScreenshot, type Pixels, type Shot } from "./screenshot";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop signing tests skipped: ${skip}`);

const TYPED = "Łukasz Żółć";

const run = (cmd: string, ...args: string[]) => execFileSync(cmd, args, { encoding: "utf8" });
const images = (pdf: string) => run("pdfimages", "-list", pdf).trim().split("\n").slice(2);
const forms = (pdf: string) =>
  execFileSync("qpdf", ["--qdf", "--object-streams=disable", pdf, "-"])
    .toString("latin1")
    .match(/\/Subtype \/Form/g)?.length ?? 0;

/** The box of the blue ink in `rect` (blue over white: blue well above red). */
function boxOfBlue(shot: Pixels, rect: Box): Box | null {
  return boxWhere(shot, rect, ([r, , b]) => b - r > 45);
}

async function openSignPanel(app: App): Promise<void> {
  // A button that opens a dialog is a "combo box" to WebKitGTK's accessibility.
  await app.press({ role: "combo box", name: "Sign…" });
  await app.eval(waitInPage(`document.querySelector("dialog.sign-panel[data-ready='true']")`));
}

/** The click on page 1 (layer point x, y) that says where the chosen one goes. */
async function clickOnPage(app: App, x: number, y: number): Promise<void> {
  await app.eval(waitInPage(`document.querySelector('#viewport.placing')`));
  const layer = await screenBox(app, ".page .layer");
  await app.click(layer.x + x, layer.y + y);
  await app.eval(waitInPage(`!document.querySelector('#viewport.placing')`));
}

describe.skipIf(!!skip)("signing in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  const data = join(dir.path, "data");
  const start = () => launchApp({ testHost: true, env: { XDG_DATA_HOME: data } });
  const folder = join(data, "velloria/signatures");

  beforeAll(async () => {
    mkdirSync(data, { recursive: true });
    app = await start();
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it("draws and types a signature, places each by a click, keeps both, and saves them as drawn and as text", async () => {
    const pdf = dir.write("form.pdf", await makePdf(2));
    await openPdf(app, pdf);
    await waitPageDrawn(app, 0);
    // Learnt while the toolbar is in the accessibility tree (the modal panel
    // takes it out).
    await screenOrigin(app);

    // Drawn with the pointer: two strokes and a click for a dot.
    await openSignPanel(app);
    const pad = await screenBox(app, ".sign-pad");
    await app.drag(pad.x + 40, pad.y + 40, 220, 60);
    await app.drag(pad.x + 260, pad.y + 40, -200, 80);
    await app.click(pad.x + 320, pad.y + 50);
    await app.eval(waitInPage(`document.querySelectorAll('.sign-pad path').length === 3`));
    await app.press(button("Place"));
    await clickOnPage(app, 60, 80);
    await app.eval(
      waitInPage(`document.querySelectorAll(".annotation.image[data-loaded='true']").length === 1`),
    );

    // Typed, pasted (xdotool cannot type every letter of it).
    await openSignPanel(app);
    const tab = await screenBox(app, ".sign-tabs [role=tab]", 1);
    await app.click(tab.x + tab.width / 2, tab.y + tab.height / 2);
    const field = await screenBox(app, ".sign-way:not([hidden]) input[type=text]");
    await app.click(field.x + 10, field.y + field.height / 2);
    await app.withClipboard(TYPED, () => app.key("ctrl+v"));
    await app.eval(
      waitInPage(`document.querySelectorAll('.sign-style input:checked').length === 1`),
    );
    // Blue, so that its ink is told from the page's black; chosen once the
    // styles are shown (they move what is below them).
    const blue = await screenBox(app, "dialog.sign-panel input[type=radio][value=blue]");
    await app.click(blue.x + blue.width / 2, blue.y + blue.height / 2);
    await app.eval(
      waitInPage(`document.querySelector("dialog.sign-panel input[value=blue]").checked`),
    );
    await app.press(button("Place"));
    await clickOnPage(app, 500, 500);
    await app.eval(
      waitInPage(
        `document.querySelector(".annotation.text[data-faces='ready']")?.textContent.includes(${JSON.stringify(TYPED)})`,
      ),
    );

    // Nothing selected, the pointer away from the items: the page as it prints.
    await app.click(
      (await screenBox(app, ".page .layer")).x + 500,
      (await screenBox(app, ".page .layer")).y + 700,
    );
    const page = await screenBox(app, ".page .layer");
    // Around the typed name only (the page has blue of its own elsewhere).
    const item = await screenBox(app, ".annotation.text");
    const around = {
      x: item.x - 20,
      y: item.y - 20,
      width: item.width + 40,
      height: item.height + 40,
    };
    const shot = await app.screenshotWhen(
      "typed-signature",
      (sh) => boxOfBlue(sh, around) !== null,
    );
    const onScreen = boxOfBlue(shot, around)!;

    const out = dir.file("signed.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to signed.pdf");
    // The saved page drawn as wide as the screen showed it: the typed name's
    // ink within 2 px of the screen's.
    const png = dir.file("signed");
    execFileSync("pdftoppm", [
      "-png",
      "-singlefile",
      "-f",
      "1",
      "-l",
      "1",
      "-scale-to-x",
      String(Math.round(page.width)),
      "-scale-to-y",
      "-1",
      out,
      png,
    ]);
    const rendered = readScreenshot(`${png}.png`);
    const saved = boxOfBlue(rendered, { ...around, x: around.x - page.x, y: around.y - page.y })!;
    expect(saved).not.toBeNull();
    for (const [a, b] of [
      [saved.x, onScreen.x - page.x],
      [saved.y, onScreen.y - page.y],
      [saved.x + saved.width, onScreen.x + onScreen.width - page.x],
      [saved.y + saved.height, onScreen.y + onScreen.height - page.y],
    ])
      expect(Math.abs(a! - b!)).toBeLessThanOrEqual(2);
    expect(spawnSync("qpdf", ["--check", out]).status).toBe(0);
    expect(images(out)).toEqual([]);
    expect(forms(out)).toBe(1);
    expect(run("pdftotext", "-enc", "UTF-8", out, "-")).toContain(TYPED);
    // The document's own Helvetica, and the style's face: a subset (tagged),
    // embedded, with a ToUnicode map.
    const subsets = run("pdffonts", out)
      .split("\n")
      .filter((row) => /^[A-Z]{6}\+/.test(row));
    expect(subsets.length).toBe(1);
    expect(subsets[0]).toMatch(
      /^[A-Z]{6}\+(Z003|KaushanScript|DancingScript)\S*\s.*\byes\s+yes\s+yes\b/,
    );

    // Both kept, privately.
    expect(statSync(folder).mode & 0o777).toBe(0o700);
    const kept = readdirSync(folder);
    expect(kept.length).toBe(2);
    for (const f of kept) expect(statSync(join(folder, f)).mode & 0o777).toBe(0o600);
  });

  it("places the kept drawing again after a restart", async () => {
    await app.dispose();
    app = await start();
    const pdf = dir.write("again.pdf", await makePdf(1));
    await openPdf(app, pdf);
    await waitPageDrawn(app, 0);
    // Learnt while the toolbar is in the accessibility tree (the modal panel
    // takes it out).
    await screenOrigin(app);
    await openSignPanel(app);
    await app.eval(waitInPage(`document.querySelectorAll(".sign-kept-item").length === 2`));
    await app.press(button("Place “Signature”"));
    await clickOnPage(app, 100, 100);
    await app.eval(
      waitInPage(`document.querySelectorAll(".annotation.image[data-loaded='true']").length === 1`),
    );
    const out = dir.file("again-signed.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to again-signed.pdf");
    expect(images(out)).toEqual([]);
    expect(forms(out)).toBe(1);
  });
});
