// The shipped program on a (virtual) desktop: its window, what a user sees
// first, what a screen reader finds, and how it ends.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type App,
  WINDOW_TITLE,
  button,
  desktopSkipReason,
  launchApp,
  shippedExe,
  type Match,
} from "./driver";
import { run } from "./process";

const skip = desktopSkipReason();
if (skip) console.warn(`desktop tests skipped: ${skip}`);

describe.skipIf(!!skip)("the shipped program on the desktop", () => {
  let app: App;

  beforeAll(async () => {
    app = await launchApp();
  });
  afterAll(async () => {
    await app?.dispose();
  });

  it("opens one window titled exactly as the product with a 1200 × 850 content area", async () => {
    expect(await app.windowName()).toBe(WINDOW_TITLE);
    const g = await app.windowGeometry();
    expect([g.width, g.height]).toEqual([1200, 850]);
    expect(await app.findWindows(`^${WINDOW_TITLE}$`)).toEqual([app.window]);
  });

  // Every control a user starts with, by the text a screen reader announces,
  // and whether it can be used before a document is open.
  const controls: [string, boolean, Match][] = [
    ["Open PDF…", true, button("Open PDF…")],
    ["+ Text", false, button("+ Text")],
    ["+ Image", false, button("+ Image")],
    ["Save As…", false, button("Save As…")],
    ["Size field", false, { name_re: "^Size", attrs: { id: "font-size" } }],
    ["Color field", false, { name_re: "^Colou?r", attrs: { id: "text-color" } }],
    ["Open a PDF…", true, button("Open a PDF…")],
  ];
  it.each(controls)(
    "the accessibility tree names %s (enabled: %s)",
    async (_label, enabled, match) => {
      const el = await app.waitFor({ ...match, states: ["showing"] });
      expect(el.states.includes("enabled")).toBe(enabled);
      expect(el.extents!.width).toBeGreaterThan(0);
    },
  );

  it("shows the toolbar and the empty-state card", async () => {
    const card = (await app.waitFor(button("Open a PDF…"))).extents!;
    const shot = await app.screenshotWhen(
      "startup-empty-editor",
      (sh) => sh.countColor(card, "#2563eb", 10) > card.width * card.height * 0.5,
    );
    const open = (await app.waitFor(button("Open PDF…"))).extents!;
    // The toolbar: a white bar across the top, above the grey viewport.
    expect(open.y).toBeLessThan(60);
    expect(
      shot.countColor({ x: 0, y: 0, width: 1200, height: open.y }, "#ffffff", 2),
    ).toBeGreaterThan(1200 * 4);
    expect(
      shot.countColor({ x: 0, y: 200, width: 1200, height: 50 }, "#f3f4f6", 3),
    ).toBeGreaterThan(1200 * 40);
    // The empty-state button is the blue primary button, centred in the window.
    const blue = shot.countColor(card, "#2563eb", 10);
    expect(blue).toBeGreaterThan(card.width * card.height * 0.5);
    expect(Math.abs(card.x + card.width / 2 - 600)).toBeLessThan(4);
    // The card's heading and line of text are there for a screen reader too.
    await app.waitFor({
      text_re: "^Open a PDF, then drop text and images anywhere to fill it in\\.$",
    });
    await app.waitFor({ role: "heading", text_re: "^Velloria$" });
  });

  it("ends with status 0 when its window is closed and leaves no process behind", async () => {
    const report = await app.close();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  });
});

describe.skipIf(!!skip)("the shipped program without a display", () => {
  it("exits 101 with a message on the standard error stream", async () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const r = await run(shippedExe(), [], { env, timeoutMs: 30_000 });
    expect(r.code).toBe(101);
    expect(r.stderr.trim()).not.toBe("");
  });
});
