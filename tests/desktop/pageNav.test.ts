// Moving through the pages in the real program: a page number typed into the
// toolbar's box, Page Down, End and Home pressed as a user presses them, and
// the page reached told to a screen reader through the polite live region.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openPdf, waitInPage } from "./actions";
import { type App, type Match, byId, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop page navigation tests skipped: ${skip}`);

const PAGES = 6;
/** The live region that tells the current page. */
const announcer: Match = byId("page-announcer", {
  attrs: { id: "page-announcer", live: "polite" },
});
const pageBox: Match = byId("page-input");

describe.skipIf(!!skip)("moving through the pages in the real program", () => {
  const dir = new FixtureDir();
  let app: App;

  beforeAll(async () => {
    const path = dir.write("pages.pdf", await makePdf(PAGES));
    app = await launchApp({ testHost: true });
    await openPdf(app, path);
    await app.focusWindow();
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  /** Waits until page `n` (1-based) is the one shown in the box and told to
   * screen readers, and returns where its top is seen, from the view's top. */
  async function reached(n: number): Promise<number> {
    await app.waitForText(pageBox, new RegExp(`^${n}$`));
    await app.waitForText(announcer, new RegExp(`^Page ${n} of ${PAGES}$`));
    return app.eval<number>(
      `const vp = document.getElementById('viewport'); ` +
        `return document.querySelectorAll('.page')[${n - 1}].offsetTop - vp.scrollTop;`,
    );
  }

  it("goes to a page typed into the box, and tells it", async () => {
    await app.waitForText(pageBox, /^1$/);
    // The count beside the box is plain text, which WebKitGTK keeps out of the tree.
    expect(await app.eval<string>("return document.getElementById('page-count').textContent")).toBe(
      `/ ${PAGES}`,
    );
    // Clicked into, the box has its number selected: what is typed replaces it.
    await app.clickElement(pageBox);
    await app.waitFor({ ...pageBox, states: ["focused"] });
    await app.type("4");
    await app.key("Return");
    // Page 4 from its top: the gap above it just in view.
    expect(await reached(4)).toBe(20);
  });

  it("the zoom box, clicked into, takes a typed percentage in place of the one shown", async () => {
    await app.clickElement(byId("zoom-input"));
    await app.waitFor(byId("zoom-input", { states: ["focused"] }));
    await app.type("200");
    await app.key("Return");
    await app.waitForText(byId("zoom-input"), /^200%$/);
    await app.key("ctrl+0");
    await app.eval(waitInPage("document.getElementById('zoom-input').value !== '200%'"));
    await app.eval("document.querySelectorAll('.page')[3].scrollIntoView(); return true");
  });

  it("Page Down, End and Home move by pages once the box is left", async () => {
    // Escape leaves the box; the keys are the window's again.
    await app.key("Escape");
    await app.eval(waitInPage("document.activeElement !== document.getElementById('page-input')"));
    const before = await app.eval<number>("return document.getElementById('viewport').scrollTop");
    await app.key("Next");
    await app.eval(waitInPage(`document.getElementById('viewport').scrollTop > ${before}`));
    // On to page 5's top, or a screenful through page 4 when it is taller than the view.
    const after = await app.eval<{ moved: number; height: number }>(
      "const vp = document.getElementById('viewport'); " +
        `return { moved: vp.scrollTop - ${before}, height: vp.clientHeight };`,
    );
    expect(after.moved).toBeGreaterThan(0);
    expect(after.moved).toBeLessThanOrEqual(after.height);

    await app.key("End");
    await reached(PAGES);
    expect(
      await app.eval<boolean>(
        "const vp = document.getElementById('viewport'); " +
          "return vp.scrollTop >= vp.scrollHeight - vp.clientHeight - 1;",
      ),
    ).toBe(true);

    await app.key("Home");
    expect(await reached(1)).toBeGreaterThanOrEqual(0);
    expect(await app.eval<number>("return document.getElementById('viewport').scrollTop")).toBe(0);
  });
});
