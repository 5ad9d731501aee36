// The program as a desktop citizen: started with a file it opens it, a second
// start hands its files to the running program and ends, and the window
// carries the class the desktop entry names.
import { mkdirSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, clearNotice, waitNotice } from "./actions";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { run } from "./process";
import { OPEN_FAILED } from "../support/notices";

const APP_ID = "com.kvarden.velloria";
const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop hand-over tests skipped: ${skip}`);

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

describe.skipIf(!!skip)("files handed to the program", () => {
  const dir = new FixtureDir();
  let first = "";
  let second = "";

  beforeAll(async () => {
    first = dir.write("first form.pdf", await makePdf(1));
    second = dir.write("second.pdf", await makePdf(2));
  });
  afterAll(() => dir.remove());

  describe("the shipped program started with a file", () => {
    let app: App;
    beforeAll(async () => {
      app = await launchApp({ args: [first] });
    });
    afterAll(async () => {
      await app?.dispose();
    });

    it("opens the file as if chosen in the open dialog", async () => {
      await waitNotice(app, new RegExp(`^${escape(LOADED_NOTICE)}$`));
    });

    it("names its window by the application id (both WM_CLASS strings)", async () => {
      const { stdout } = await run("/usr/bin/xprop", ["-id", app.window, "WM_CLASS"], {
        env: app.env,
      });
      expect(stdout.trim()).toBe(`WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"`);
    });

    it("comes forward for a second start without a file, which also ends with 0", async () => {
      const again = await app.startAgain([]);
      expect([again.code, again.stderr]).toEqual([0, ""]);
      expect(await app.findWindows(".")).toEqual([app.window]);
    });
  });

  describe("hand-overs that cannot all be opened", () => {
    let app: App;
    beforeAll(async () => {
      app = await launchApp({ testHost: true, args: ["--unique"] });
    });
    afterAll(async () => {
      await app?.dispose();
    });

    it("takes a second start's file, and the second start ends at once with status 0", async () => {
      await clearNotice(app);
      const again = await app.startAgain(["--unique", second]);
      expect([again.code, again.stderr]).toEqual([0, ""]);
      await waitNotice(app, new RegExp(`^${escape(LOADED_NOTICE)}$`));
      expect(await app.eval(`return document.getElementById("doc-name").textContent`)).toBe(
        "second.pdf",
      );
      expect(await app.findWindows(".")).toEqual([app.window]);
    });

    // What a second start names, and the notice the running program then shows.
    const cases: [string, () => string[], RegExp][] = [
      ["a missing file", () => [dir.file("gone.pdf")], /^Could not open PDF: .*No such file/],
      [
        "a folder",
        () => {
          const folder = dir.file("a folder.pdf");
          mkdirSync(folder, { recursive: true });
          return [folder];
        },
        /^Could not open PDF: .*[Dd]irectory/,
      ],
      [
        "a file that is no PDF",
        () => [dir.write("notes.pdf", "just some words\n")],
        new RegExp(`^${escape(OPEN_FAILED.invalid)}$`),
      ],
      [
        "two PDFs",
        () => [first, second],
        /^Opened “first form\.pdf” only: Velloria shows one document at a time, so “second\.pdf” was not opened\.$/,
      ],
      [
        "three PDFs",
        () => [second, first, first],
        /^Opened “second\.pdf” only: .* so 2 other files were not opened\.$/,
      ],
    ];
    it.each(cases)("%s gives a plain notice", async (_name, paths, notice) => {
      await clearNotice(app);
      const again = await app.startAgain(["--unique", ...paths()]);
      expect(again.code).toBe(0);
      await waitNotice(app, notice);
    });
  });
});
