// The build's change to pdf.js's worker: it lands once, in the installed
// pdf.js, and a pdf.js it was not written for stops the build.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { ANCHOR, patchPdfWorker } from "../../page/vite/pdfWorkerPatch";

const workerPath = createRequire(import.meta.url).resolve("pdfjs-dist/build/pdf.worker.mjs");

describe("patchPdfWorker", () => {
  it("puts the shortcut in front of the installed worker's page-tree walk", () => {
    const source = readFileSync(workerPath, "utf8");
    const patched = patchPdfWorker(source);
    expect(patched.split("async #flatPageDict(pageIndex)")).toHaveLength(2);
    const walk = patched.indexOf("async getPageDict(pageIndex)");
    expect(patched.indexOf("await this.#flatPageDict(pageIndex)", walk)).toBeGreaterThan(walk);
    // Everything around it is pdf.js's own.
    const at = source.indexOf(ANCHOR);
    expect(patched.startsWith(source.slice(0, at))).toBe(true);
    expect(patched.endsWith(source.slice(at + ANCHOR.length))).toBe(true);
  });

  it.each([
    ["no page-tree walk", "class Catalog {}"],
    ["the walk twice", `${ANCHOR}\n${ANCHOR}`],
    ["a changed walk", ANCHOR.replace("nodesToVisit", "stack")],
  ])("refuses a worker with %s", (_what, source) => {
    expect(() => patchPdfWorker(source)).toThrow(/pdfWorkerPatch\.ts/);
  });
});
