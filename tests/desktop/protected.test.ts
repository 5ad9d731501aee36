// Protected and damaged documents in the real program: opened (through the
// password prompt where one is needed), filled in and saved; the copies are
// checked with qpdf, whose encryption report must match the source's line by
// line.
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  LOADED_NOTICE,
  addTextItem,
  clearNotice,
  openPdf,
  saveAs,
  screenBox,
  waitInPage,
  waitNotice,
  waitPageDrawn,
} from "./actions";
import { answerFileDialog, proposedSaveName } from "./dialogs";
import { type App, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { FORBIDDEN_QUESTION } from "../support/notices";
import { makeKindsPdf } from "../support/fieldKinds";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop protected-document tests skipped: ${skip}`);

const USER = "Sesame-42";
const OWNER = "Owner-77";

/** What qpdf says of a file's encryption, read with `password`. */
function encryptionLines(path: string, password = ""): string[] {
  const out = execFileSync("qpdf", [`--password=${password}`, "--show-encryption", path], {
    encoding: "utf8",
  });
  return out.split("\n").filter((l) => l.trim() !== "");
}

function qpdfCheck(path: string, password = ""): number {
  return spawnSync("qpdf", [`--password=${password}`, "--check", path]).status ?? -1;
}

function pageCount(path: string, password = ""): number {
  return Number(
    execFileSync("qpdf", [`--password=${password}`, "--show-npages", path], { encoding: "utf8" }),
  );
}

describe.skipIf(!!skip)("protected and damaged documents in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let plain = "";

  beforeAll(async () => {
    plain = dir.write("plain.pdf", await makePdf(2));
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  /** `plain.pdf` encrypted by the qpdf CLI with these arguments. */
  function encrypted(name: string, args: string[]): string {
    const out = dir.file(name);
    execFileSync("qpdf", [plain, ...args, out]);
    return out;
  }

  it.each([
    {
      name: "rc4-128.pdf",
      args: [
        "--allow-weak-crypto",
        "--encrypt",
        "",
        OWNER,
        "128",
        "--use-aes=n",
        "--print=none",
        "--",
      ],
    },
    {
      name: "aes-128.pdf",
      args: ["--encrypt", "", OWNER, "128", "--use-aes=y", "--print=low", "--"],
    },
    { name: "aes-256.pdf", args: ["--encrypt", "", OWNER, "256", "--extract=n", "--"] },
  ])("saves $name, opened without a password, encrypted as it was", async ({ name, args }) => {
    const source = encrypted(name, args);
    expect(await openPdf(app, source)).toBe(LOADED_NOTICE);
    await addTextItem(app, ["filled"]);
    const out = dir.file(`copy-${name}`);
    expect((await saveAs(app, out)).notice).toBe(`Saved to copy-${name}`);
    expect(encryptionLines(out)).toEqual(encryptionLines(source));
    expect(encryptionLines(out, OWNER)).toEqual(encryptionLines(source, OWNER));
    expect(qpdfCheck(out)).toBe(0);
    expect(pageCount(out)).toBe(2);
  });

  /** Opens `source` through the password prompt, a wrong try first. */
  async function openWithPassword(source: string): Promise<void> {
    await app.press(button("Open PDF…"));
    await answerFileDialog(app, source, "open");
    const promptFocused = "document.activeElement?.getAttribute('type') === 'password'";
    await app.eval(waitInPage(promptFocused));
    await app.focusWindow();
    await app.type("wrong");
    await app.key("Return");
    await app.eval(
      waitInPage(
        `document.querySelector('dialog[open] [role=alert]')?.textContent === 'Incorrect password, try again.' && ${promptFocused}`,
      ),
    );
    await app.type(USER);
    await app.key("Return");
    expect(await waitNotice(app, /^(PDF loaded|Could not open PDF)/)).toBe(LOADED_NOTICE);
  }

  it("asks for the password of an AES-256 document and saves it needing the same one", async () => {
    const source = encrypted("locked.pdf", ["--encrypt", USER, OWNER, "256", "--"]);
    await openWithPassword(source);

    await addTextItem(app, ["filled"]);
    const out = dir.file("copy-locked.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to copy-locked.pdf");
    expect(qpdfCheck(out)).not.toBe(0); // no password, no entry
    expect(qpdfCheck(out, USER)).toBe(0);
    expect(encryptionLines(out, USER)).toEqual(encryptionLines(source, USER));
    expect(encryptionLines(out, OWNER)).toEqual(encryptionLines(source, OWNER));
    expect(readFileSync(out).includes(Buffer.from(USER))).toBe(false);
  });

  it("repairs a document cut off before its cross-reference table and saves its pages", async () => {
    const whole = dir.file("whole.pdf");
    execFileSync("qpdf", [plain, "--object-streams=disable", "--compress-streams=n", whole]);
    const bytes = readFileSync(whole);
    const cut = dir.write("truncated.pdf", bytes.subarray(0, bytes.lastIndexOf("xref")));
    expect(await openPdf(app, cut)).toBe(LOADED_NOTICE);
    await addTextItem(app, ["filled"]);
    const out = dir.file("copy-truncated.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to copy-truncated.pdf");
    expect(qpdfCheck(out)).toBe(0);
    expect(pageCount(out)).toBe(2);
  });

  it("asks before saving a document whose author forbids changes, and keeps that in the copy", async () => {
    const source = encrypted("closed.pdf", ["--encrypt", "", OWNER, "256", "--modify=none", "--"]);
    expect(await openPdf(app, source)).toBe(LOADED_NOTICE);
    await addTextItem(app, ["filled"]);
    await clearNotice(app);
    await app.press(button("Save As…"));
    // The question is the page's own: named by its text, answered by its button.
    await app.eval(
      waitInPage(
        `document.querySelector('dialog[open]')?.textContent?.includes(${JSON.stringify(FORBIDDEN_QUESTION)})`,
      ),
    );
    await app.press(button("Save Copy"));
    const out = dir.file("copy-closed.pdf");
    expect(await proposedSaveName(app)).toBe("closed-completed.pdf");
    await answerFileDialog(app, out, "save");
    expect(await waitNotice(app, /^(Saved to|Could not save)/)).toBe("Saved to copy-closed.pdf");
    expect(encryptionLines(out)).toEqual(encryptionLines(source));
  });

  it("fills a form whose author permits filling alone, asks nothing more, and keeps it encrypted", async () => {
    const form = dir.write("form.pdf", await makeKindsPdf());
    const source = dir.file("fill-only.pdf");
    execFileSync("qpdf", [form, "--encrypt", USER, OWNER, "256", "--modify=form", "--", source]);
    expect(encryptionLines(source, USER)).toContain("modify forms: allowed");
    expect(encryptionLines(source, USER)).toContain("modify other: not allowed");
    await openWithPassword(source);
    await waitPageDrawn(app, 0);
    const field = await screenBox(app, '.field[data-field="name"] .field-editor');
    await app.focusWindow();
    await app.click(Math.round(field.x + 10), Math.round(field.y + field.height / 2));
    await app.eval(
      waitInPage("document.activeElement?.closest('.field')?.dataset.field === 'name'"),
    );
    await app.type("Ann Lee");
    await app.eval(
      waitInPage(
        "document.querySelector('.field[data-field=\"name\"] .field-editor')?.value === 'Ann Lee'",
      ),
    );

    // Only the form question ("Keep the form fillable"): the one about an
    // author who forbids changes would leave the save waiting, unanswered.
    const out = dir.file("copy-fill-only.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to copy-fill-only.pdf");
    expect(qpdfCheck(out)).not.toBe(0); // no password, no entry
    expect(qpdfCheck(out, USER)).toBe(0);
    expect(encryptionLines(out, USER)).toEqual(encryptionLines(source, USER));
    expect(encryptionLines(out, OWNER)).toEqual(encryptionLines(source, OWNER));
    const json = JSON.parse(
      execFileSync("qpdf", [`--password=${USER}`, "--json", "--json-key=acroform", out], {
        encoding: "utf8",
      }),
    ) as { acroform: { fields: { fullname: string; value: unknown }[] } };
    const values = json.acroform.fields.filter((f) => f.fullname === "name").map((f) => f.value);
    expect(values.map((v) => String(v).replace(/^u:/, ""))).toEqual(["Ann Lee", "Ann Lee"]);
    const text = execFileSync("pdftotext", ["-upw", USER, "-f", "1", "-l", "1", out, "-"], {
      encoding: "utf8",
    });
    expect(text).toContain("Ann Lee");
  });
});
