// Zooming the pages: the keys, Ctrl with the wheel, the toolbar's zoom group,
// and the window's size in the fit modes. Items keep their place on the page
// at every zoom; handles keep their screen size.
import { beforeEach, describe, expect, it } from "vitest";
import { sharedSession } from "./session";
import { insertText, itemGeometry, openLoaded, pointOnPage, readItems, rectOf } from "./actions";

const s = sharedSession();
/** CSS px per point at 100 %. */
const PX = 96 / 72;

beforeEach(async () => {
  await s.page.setViewportSize({ width: 1200, height: 850 });
  await openLoaded(s, s.twoPages);
  // Whatever zoom the last test left, each starts at fit width.
  await s.page.keyboard.press("Control+0");
});

/** What the zoom group shows, and the first page's laid-out width. */
function zoomShown() {
  return s.page.evaluate(() => {
    const $ = (id: string) => document.getElementById(id) as HTMLInputElement;
    const page = document.querySelector<HTMLElement>("#pages .page")!;
    return {
      text: $("zoom-input").value,
      fitWidth: $("fit-width-btn").getAttribute("aria-pressed"),
      fitPage: $("fit-page-btn").getAttribute("aria-pressed"),
      zoomIn: !$("zoom-in-btn").disabled,
      zoomOut: !$("zoom-out-btn").disabled,
      pageWidth: page.getBoundingClientRect().width,
    };
  });
}

describe("keys", () => {
  it("Ctrl with =, Shift+=, the keypad's plus and minus step through the zoom; Ctrl+0 fits the width again", async () => {
    // Fit width: 1000 px for 612 pt is 122.5 %.
    expect(await zoomShown()).toMatchObject({ text: "123%", fitWidth: "true", fitPage: "false" });
    const steps: [string, string][] = [
      ["Control+Equal", "125%"],
      ["Control+Shift+Equal", "150%"],
      ["Control+NumpadAdd", "175%"],
      ["Control+Minus", "150%"],
      ["Control+NumpadSubtract", "125%"],
    ];
    for (const [key, text] of steps) {
      await s.page.keyboard.press(key);
      const shown = await zoomShown();
      expect(shown.text, key).toBe(text);
      expect(shown.fitWidth).toBe("false");
      expect(shown.pageWidth).toBeCloseTo((612 * PX * parseInt(text)) / 100, 1);
    }
    await s.page.keyboard.press("Control+0");
    expect(await zoomShown()).toMatchObject({ text: "123%", fitWidth: "true", pageWidth: 1000 });
  });

  it("stops at 800 % and 25 %, the buttons insensitive there", async () => {
    for (let i = 0; i < 20; i++) await s.page.keyboard.press("Control+Equal");
    expect(await zoomShown()).toMatchObject({ text: "800%", zoomIn: false, zoomOut: true });
    for (let i = 0; i < 25; i++) await s.page.keyboard.press("Control+Minus");
    expect(await zoomShown()).toMatchObject({ text: "25%", zoomIn: true, zoomOut: false });
  });
});

describe("items at every zoom", () => {
  it("a text stays on its spot of the page, its handle keeps its screen size", async () => {
    await insertText(s.page, 0, 100, 200, ["Here"]);
    const [atFit] = await itemGeometry(s.page);
    const handleAtFit = await rectOf(s.page, ".annotation.selected .handle.delete");
    for (const key of ["Control+Equal", "Control+Equal", "Control+Equal", "Control+Minus"]) {
      await s.page.keyboard.press(key);
      const [item] = await itemGeometry(s.page);
      // The same page units, shown at the page's new scale.
      for (const side of ["left", "top", "fontPt"] as const)
        expect(item!.pt[side], `${key} ${side}`).toBeCloseTo(atFit!.pt[side], 1);
      expect(item!.left).toBeCloseTo(atFit!.pt.left * item!.scale, 1);
      const handle = await rectOf(s.page, ".annotation.selected .handle.delete");
      expect([handle.width, handle.height]).toEqual([handleAtFit.width, handleAtFit.height]);
    }
  });

  it("a text inserted at 400 % lands under the pointer, in page units", async () => {
    for (let i = 0; i < 7; i++) await s.page.keyboard.press("Control+Equal"); // 123 → 400
    expect((await zoomShown()).text).toBe("400%");
    await insertText(s.page, 0, 300, 260, ["Small"]);
    const [item] = await readItems(s.page);
    const scale = 4 * PX;
    expect(item!.pt.left).toBeCloseTo(300 / scale, 6);
    expect(item!.pt.top).toBeCloseTo(260 / scale, 6);
  });
});

describe("the wheel", () => {
  it("Ctrl with the wheel zooms about the pointer: the page point under it stays under it", async () => {
    await s.page.fill("#zoom-input", "150");
    await s.page.press("#zoom-input", "Enter");
    const at = await pointOnPage(s.page, 0, 500, 700);
    const pagePoint = async () =>
      s.page.evaluate(
        ([x, y]) => {
          const page = document.querySelector<HTMLElement>("#pages .page")!;
          const r = page.getBoundingClientRect();
          const scale = Number(page.style.getPropertyValue("--scale"));
          return { x: (x! - r.left) / scale, y: (y! - r.top) / scale, scale };
        },
        [at.x, at.y],
      );
    const before = await pagePoint();
    await s.page.mouse.move(at.x, at.y);
    await s.page.keyboard.down("Control");
    await s.page.mouse.wheel(0, -100);
    await s.page.mouse.wheel(0, -100);
    await s.page.keyboard.up("Control");
    await s.page.waitForFunction(
      () => (document.getElementById("zoom-input") as HTMLInputElement).value === "200%",
    );
    const after = await pagePoint();
    expect(after.scale).toBeCloseTo(2 * PX, 9); // two notches: 150 → 175 → 200
    // Within a pixel on screen (scroll offsets are whole device pixels).
    expect(Math.abs(after.x - before.x) * after.scale).toBeLessThan(1);
    expect(Math.abs(after.y - before.y) * after.scale).toBeLessThan(1);
    // Turned the other way, back down, about the same point.
    await s.page.keyboard.down("Control");
    await s.page.mouse.wheel(0, 100);
    await s.page.keyboard.up("Control");
    await s.page.waitForFunction(
      () => (document.getElementById("zoom-input") as HTMLInputElement).value === "175%",
    );
    const back = await pagePoint();
    expect(Math.abs(back.x - before.x) * back.scale).toBeLessThan(1);
    expect(Math.abs(back.y - before.y) * back.scale).toBeLessThan(1);
  });

  it("the wheel without Ctrl scrolls and leaves the zoom alone", async () => {
    await s.page.mouse.move(600, 400);
    await s.page.mouse.wheel(0, 300);
    await s.page.waitForFunction(() => document.getElementById("viewport")!.scrollTop > 0);
    expect((await zoomShown()).text).toBe("123%");
  });
});

describe("the toolbar", () => {
  it("takes a typed percentage, puts back what it cannot read, and fits the page", async () => {
    await s.page.fill("#zoom-input", "200");
    await s.page.press("#zoom-input", "Enter");
    expect(await zoomShown()).toMatchObject({ text: "200%", fitWidth: "false" });
    expect((await zoomShown()).pageWidth).toBeCloseTo(612 * PX * 2, 1);
    for (const bad of ["abc", "", "-5"]) {
      await s.page.fill("#zoom-input", bad);
      await s.page.press("#zoom-input", "Enter");
      expect((await zoomShown()).text, bad).toBe("200%");
    }
    await s.page.fill("#zoom-input", "5000");
    await s.page.press("#zoom-input", "Enter");
    expect((await zoomShown()).text).toBe("800%");
    await s.page.click("#fit-page-btn");
    expect(await zoomShown()).toMatchObject({ fitPage: "true", fitWidth: "false" });
    const fits = await s.page.evaluate(() => {
      const vp = document.getElementById("viewport")!;
      const page = document.querySelector<HTMLElement>("#pages .page")!.getBoundingClientRect();
      return page.height <= vp.clientHeight - 48 + 0.01 && page.width <= vp.clientWidth;
    });
    expect(fits).toBe(true);
    await s.page.click("#zoom-in-btn");
    await s.page.click("#fit-width-btn");
    expect(await zoomShown()).toMatchObject({ text: "123%", fitWidth: "true" });
  });

  it("names every control for a screen reader", async () => {
    const names = await s.page.evaluate(() =>
      ["zoom-out-btn", "zoom-input", "zoom-in-btn", "fit-width-btn", "fit-page-btn"].map((id) => {
        const el = document.getElementById(id)!;
        return el.getAttribute("aria-label") ?? el.textContent!.trim();
      }),
    );
    expect(names).toEqual(["Zoom out", "Zoom level", "Zoom in", "Fit width", "Fit page"]);
  });
});

describe("the window's size", () => {
  it("in fit width the pages follow the window, the page being read stays in view", async () => {
    // The second page's top at the top of the view.
    await s.page.evaluate(() => {
      const second = document.querySelectorAll<HTMLElement>("#pages .page")[1]!;
      document.getElementById("viewport")!.scrollTop = second.offsetTop;
    });
    await s.page.setViewportSize({ width: 800, height: 700 });
    await s.page.waitForFunction(
      () =>
        document.querySelector<HTMLElement>("#pages .page")!.getBoundingClientRect().width < 1000,
    );
    const shown = await s.page.evaluate(() => {
      const vp = document.getElementById("viewport")!;
      const second = document.querySelectorAll<HTMLElement>("#pages .page")[1]!;
      return {
        width: second.getBoundingClientRect().width,
        room: vp.offsetWidth - 48,
        topInView: second.getBoundingClientRect().top - vp.getBoundingClientRect().top,
      };
    });
    expect(shown.width).toBeCloseTo(shown.room, 1);
    expect(Math.abs(shown.topInView)).toBeLessThan(2);
    // Maximised again: back to the cap.
    await s.page.setViewportSize({ width: 1600, height: 900 });
    await s.page.waitForFunction(
      () =>
        document.querySelector<HTMLElement>("#pages .page")!.getBoundingClientRect().width === 1000,
    );
  });

  it("at a percentage the pages keep their size", async () => {
    await s.page.fill("#zoom-input", "150");
    await s.page.press("#zoom-input", "Enter");
    await s.page.setViewportSize({ width: 700, height: 600 });
    await s.page.evaluate(
      () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))),
    );
    expect(await zoomShown()).toMatchObject({ text: "150%" });
    expect((await zoomShown()).pageWidth).toBeCloseTo(612 * PX * 1.5, 1);
  });
});

describe("drawing", () => {
  it("shows a zoom step at once, stretched, and sharp after a pause", async () => {
    const backing = () =>
      s.page.evaluate(() => {
        const canvas = document.querySelector<HTMLCanvasElement>("#pages .page canvas")!;
        return { width: canvas.width, shown: canvas.getBoundingClientRect().width };
      });
    const dpr = await s.page.evaluate(() => window.devicePixelRatio);
    // Sharp at fit width first (the zoom the last test left is stretched until then).
    await s.page.waitForFunction(
      (w) => document.querySelector<HTMLCanvasElement>("#pages .page canvas")!.width === w,
      Math.floor(1000 * dpr + 1e-6),
    );
    const before = await backing();
    await s.page.keyboard.press("Control+Shift+Equal"); // 125 %
    const stretched = await backing();
    expect(stretched.width).toBe(before.width); // the old picture, stretched
    expect(stretched.shown).toBeCloseTo(612 * PX * 1.25, 1);
    await s.page.waitForFunction(
      (w) => document.querySelector<HTMLCanvasElement>("#pages .page canvas")!.width > w,
      before.width,
    );
    expect((await backing()).width).toBe(Math.floor(612 * PX * 1.25 * dpr + 1e-6));
  });
});
