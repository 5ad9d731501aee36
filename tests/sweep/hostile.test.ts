// Things that are not documents, chosen in the real program's open dialog: a
// named pipe nobody writes to and a device that never ends must be refused at
// once with the host's text, leaving the window responsive; and the program
// must still end cleanly, its web process with it.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, openPdf, waitPageDrawn } from "../desktop/actions";
import { type App, desktopSkipReason, launchApp } from "../desktop/driver";
import { FixtureDir, makePdf } from "../desktop/fixtures";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`hostile input tests skipped: ${skip}`);

describe.skipIf(!!skip)("files that are not documents in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let pdf = "";

  beforeAll(async () => {
    pdf = dir.write("plain.pdf", await makePdf(1));
    execFileSync("mkfifo", [dir.file("pipe.pdf")]);
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  it.each([
    { what: "a named pipe", path: () => dir.file("pipe.pdf"), kind: "a named pipe" },
    { what: "a device without end", path: () => "/dev/zero", kind: "a character device" },
  ])("refuses $what at once and stays responsive", async ({ path, kind }) => {
    const p = path();
    // Bounded well below the time a blocked read would show: the page answers.
    expect(await openPdf(app, p, 20_000)).toBe(
      `Could not open PDF: Not a regular file: ${p} is ${kind}`,
    );
    expect(await app.eval<number>("return 6 * 7", 5000)).toBe(42);
    expect(await openPdf(app, pdf, 30_000)).toBe(LOADED_NOTICE);
    await waitPageDrawn(app, 0);
  });

  it("ends with status 0 after those failed openings and leaves no process behind", async () => {
    const report = await app.close();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  });
});
