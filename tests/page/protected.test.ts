// Protected documents: the password prompt of an opening, and the questions a
// save asks of a signed document or one whose author forbids changes.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";
import { LETTER, aes256, makeEncryptedPdf, makePdf } from "./fixtures";
import { openLoaded, saveThroughUi, settled, statusText } from "./actions";
import { makeKindsPdf } from "../support/fieldKinds";
import { findFace, HbFontHost } from "../unit/support/hbFontHost";
import { FORBIDDEN_QUESTION, LOADED, SIGNED_QUESTION, WRONG_PASSWORD } from "../support/notices";

let s: PageSession;
beforeAll(async () => {
  s = await openPage();
});
afterAll(async () => {
  await s?.close();
});

const shown = () =>
  s.page.evaluate(() => ({
    name: document.getElementById("doc-name")!.textContent,
    pages: document.querySelectorAll("#pages > .page").length,
  }));

const passwordField = "dialog[open] input[type=password]";

/** Starts opening `path`, answers each prompt with the next of `answers`
 * (null: "Cancel") and returns the alerts the prompts showed. */
async function openAnswering(path: string, bytes: Uint8Array, answers: (string | null)[]) {
  s.host.files.set(path, bytes);
  s.host.openAnswers.push(path);
  await s.page.evaluate(() => (document.getElementById("status")!.textContent = ""));
  await s.page.click("#open-btn");
  const alerts: string[] = [];
  for (const answer of answers) {
    await s.page.locator(passwordField).waitFor();
    // This prompt's own field: after a wrong password the next prompt is a new one.
    const field = s.page.locator(`#${await s.page.locator(passwordField).getAttribute("id")}`);
    expect(await field.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await s.page.getByLabel("Password", { exact: true }).count()).toBe(1);
    alerts.push((await s.page.locator("dialog[open] [role=alert]").textContent()) ?? "");
    if (answer === null) {
      await s.page.getByRole("button", { name: "Cancel" }).click();
    } else {
      await field.fill(answer);
      await field.press("Enter");
    }
    await field.waitFor({ state: "detached" });
  }
  await settled(s.page);
  return alerts;
}

describe("a document that needs a password", () => {
  it.each([
    { name: "the right one", bytes: () => makeEncryptedPdf(true), answers: ["secret"] },
    {
      name: "a wrong one, then the right one",
      bytes: () => makeEncryptedPdf(true),
      answers: ["nope", "secret"],
    },
    { name: "a non-ASCII one", bytes: () => aes256("Ünïcødé-密码"), answers: ["Ünïcødé-密码"] },
  ])("opens with $name, and says so after each wrong one", async ({ bytes, answers }) => {
    await openLoaded(s, await makePdf([LETTER, LETTER]), "/docs/earlier.pdf");
    const alerts = await openAnswering("/docs/sealed.pdf", bytes(), answers);
    expect(alerts).toEqual(answers.map((_, i) => (i === 0 ? "" : WRONG_PASSWORD)));
    expect(await statusText(s.page)).toBe(LOADED);
    expect(await shown()).toEqual({ name: "sealed.pdf", pages: 1 });
    // The password went to nobody but pdf.js: no host call carries it.
    expect(JSON.stringify(s.host.calls)).not.toContain(answers.at(-1));
  });

  it("leaves the earlier document as it was on Cancel, after a wrong try too", async () => {
    await openLoaded(s, await makePdf([LETTER, LETTER]), "/docs/earlier.pdf");
    const alerts = await openAnswering("/docs/sealed.pdf", makeEncryptedPdf(true), ["x", null]);
    expect(alerts).toEqual(["", WRONG_PASSWORD]);
    expect(await statusText(s.page)).toBe("");
    expect(await shown()).toEqual({ name: "earlier.pdf", pages: 2 });
  });
});

describe("a save that asks first", () => {
  it.each([
    { name: "signed", inspection: { signed: true }, question: SIGNED_QUESTION },
    {
      name: "closed to changes",
      inspection: { changesForbidden: true },
      question: FORBIDDEN_QUESTION,
    },
  ])("of a $name document writes only after Save Copy", async ({ inspection, question }) => {
    await openLoaded(s, await makePdf([LETTER]), "/docs/asked.pdf");
    s.host.inspection = { encrypted: false, signed: false, changesForbidden: false, ...inspection };
    const earlier = s.host.calls.length;
    const callsOf = (command: string) =>
      s.host.calls.slice(earlier).filter((c) => c.command === command);
    try {
      for (const choice of ["Cancel", "Save Copy"]) {
        s.host.saveAnswers = ["/out/asked.pdf"];
        await s.page.click("#save-btn");
        const dialog = s.page.getByRole("alertdialog", { name: question });
        await dialog.waitFor();
        await dialog.getByRole("button", { name: choice }).click();
        await settled(s.page);
      }
      expect(callsOf("plugin:dialog|save")).toHaveLength(1);
      expect(callsOf("write_file").map((c) => c.args.path)).toEqual(["/out/asked.pdf"]);
    } finally {
      s.host.inspection = undefined;
      s.host.saveAnswers = [];
    }
  });
});

describe("a form whose author forbids changes but permits filling", () => {
  beforeAll(() => {
    const helvetica =
      findFace("Helvetica", "Nimbus Sans") ?? findFace("Helvetica", "Liberation Sans");
    s.host.fonts = new HbFontHost(helvetica ? [helvetica] : []);
  });
  const permits = (fillForms: boolean) => ({
    encrypted: false,
    signed: false,
    changesForbidden: true,
    encryption: { permissions: { modify: false, fillForms } },
  });
  const field = '.field[data-field="name"] .field-editor';

  it.each([
    { name: "fields filled, filling permitted", fillForms: true, withItem: false, asks: false },
    { name: "fields filled, filling not permitted", fillForms: false, withItem: false, asks: true },
    { name: "a text placed too", fillForms: true, withItem: true, asks: true },
  ])("saves with $name: asks first is $asks", async ({ fillForms, withItem, asks }) => {
    await openLoaded(s, await makeKindsPdf(), "/docs/permitted.pdf");
    await s.page.locator(field).first().click();
    await s.page.keyboard.type("Ann");
    if (withItem) {
      await s.page.click("#add-text-btn");
      await s.page.keyboard.insertText("Note");
    }
    s.host.inspection = permits(fillForms);
    s.host.askAnswers = [0]; // "Keep the form fillable"
    s.host.saveAnswers = ["/out/permitted.pdf"];
    const earlier = s.host.calls.length;
    try {
      await s.page.click("#save-btn");
      if (asks) {
        const dialog = s.page.getByRole("alertdialog", { name: FORBIDDEN_QUESTION });
        await dialog.waitFor();
        await dialog.getByRole("button", { name: "Save Copy" }).click();
      }
      await settled(s.page);
      expect(await statusText(s.page)).toBe("Saved to permitted.pdf");
      expect(await s.page.getByRole("alertdialog").count()).toBe(0);
      const written = s.host.calls.slice(earlier).filter((c) => c.command === "write_file");
      expect(written.map((c) => c.args.path)).toEqual(["/out/permitted.pdf"]);
    } finally {
      s.host.inspection = undefined;
      s.host.saveAnswers = [];
      s.host.askAnswers = [];
    }
  });

  it("asks before flattening what only filling was permitted for", async () => {
    await openLoaded(s, await makeKindsPdf(), "/docs/permitted.pdf");
    await s.page.locator(field).first().click();
    await s.page.keyboard.type("Ann");
    s.host.inspection = permits(true);
    s.host.askAnswers = [1]; // "Flatten the form"
    s.host.saveAnswers = ["/out/flat.pdf"];
    const earlier = s.host.calls.length;
    try {
      await s.page.click("#save-btn");
      const dialog = s.page.getByRole("alertdialog", { name: FORBIDDEN_QUESTION });
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await settled(s.page);
      expect(s.host.calls.slice(earlier).filter((c) => c.command === "write_file")).toEqual([]);
    } finally {
      s.host.inspection = undefined;
      s.host.saveAnswers = [];
      s.host.askAnswers = [];
    }
  });
});
