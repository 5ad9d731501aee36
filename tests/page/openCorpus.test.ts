// Real-world documents from the shared corpus (skipped when it is absent):
// each opens with its pages at the right proportions and its first page
// drawn, or fails with the notice a user would see.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CORPUS, hasCorpus, openPage, type PageSession } from "./harness";
import { settled, openPdf } from "./actions";
import { LOADED, OPEN_FAILED } from "../support/notices";

const { invalid: INVALID } = OPEN_FAILED;

// file → page count and the first pages' base sizes (turned), at scale 1
const opens: [string, number, [number, number][]][] = [
  ["tracemonkey.pdf", 14, [[612, 792]]],
  ["boxes_crop_trim_rotate_negorigin.pdf", 8, [[572, 732]]],
  [
    "mixed_sizes_landscape.pdf",
    3,
    [
      [612, 792],
      [649, 323],
      [792, 612],
    ],
  ],
  [
    "mediabox_offset_mixed_sizes.pdf",
    3,
    [
      [612, 492],
      [361, 310],
      [255, 141],
    ],
  ],
  ["rotate_inherited_from_pages.pdf", 1, [[792, 612]]],
  [
    "rotated_90_180_270_arabic.pdf",
    4,
    [
      [841.89, 595.276],
      [595.276, 841.89],
    ],
  ],
  ["userunit_72_tiny_mediabox.pdf", 1, [[612, 792]]],
  ["userunit_rotate_16pages.pdf", 16, [[612, 792]]],
  ["cjk_japanese_vertical.pdf", 1, [[1200, 800]]],
  ["cyrillic_russian_gost_drawing.pdf", 1, [[598.32, 845.04]]],
  ["type3_pdftex_bitmap_fonts.pdf", 1, [[612, 792]]],
  ["form_libreoffice_needappearances.pdf", 1, [[595.304, 841.89]]],
  ["form_irs_f1040_2010_prefilled.pdf", 2, [[612, 792]]],
  ["encrypted_aes256_empty_userpw.pdf", 30, [[612, 792]]],
  ["damaged_invalid_root_ref_incremental.pdf", 1, [[3024, 2304]]],
  ["damaged_truncated_90pct_linearized_geotopo.pdf", 117, [[595.276, 841.89]]],
  ["large_206p_linearized_objstm_irs_i1040.pdf", 206, [[612, 792]]],
];

// file → the notice of its failed opening
const fails: [string, string][] = [
  ["damaged_garbage_oops.pdf", INVALID],
  ["damaged_no_xref_no_trailer.pdf", INVALID],
  ["damaged_truncated_60pct_us_constitution.pdf", INVALID],
  ["damaged_zero_bytes.pdf", OPEN_FAILED.empty],
  ["damaged_xref_offset_wrong.pdf", OPEN_FAILED.badXref5R],
];

describe.skipIf(!hasCorpus)("corpus documents", () => {
  let s: PageSession;
  /** pdf.js's optional resources asked for, and those the assets lacked
   * (the server answers an unknown path with the entry document). */
  const resources: string[] = [];
  const missing: string[] = [];
  beforeAll(async () => {
    s = await openPage();
    s.page.on("response", (r) => {
      const path = new URL(r.url()).pathname;
      if (!path.startsWith("/pdfjs/")) return;
      resources.push(path);
      if (!r.ok() || (r.headers()["content-type"] ?? "").includes("text/html")) missing.push(path);
    });
  });
  afterAll(async () => {
    await s.close();
  });

  it.each(["encrypted_aes256_userpw_view.pdf", "encrypted_rc4_userpw_openpassword.pdf"])(
    "%s asks for its password, and Cancel leaves the window as it was",
    async (file) => {
      const path = join("/corpus", file);
      s.host.files.set(path, readFileSync(join(CORPUS, file)));
      s.host.openAnswers.push(path);
      const before = await s.page.locator("#doc-name").textContent();
      await s.page.click("#open-btn");
      const field = s.page.locator("dialog[open] input[type=password]");
      await field.waitFor();
      await s.page.getByRole("button", { name: "Cancel" }).click();
      await settled(s.page);
      expect(await s.page.locator("#doc-name").textContent()).toBe(before);
    },
  );

  it.each(opens)("%s opens with %d pages", async (file, count, sizes) => {
    const path = join("/corpus", file);
    expect(await openPdf(s, path, readFileSync(join(CORPUS, file)))).toBe(LOADED);
    await s.page.waitForFunction(
      () => document.querySelector("#pages > .page")?.getAttribute("data-rendered") === "true",
    );
    const shown = await s.page.evaluate(() => {
      const wrappers = Array.from(document.querySelectorAll<HTMLDivElement>("#pages > .page"));
      const canvas = wrappers[0].firstChild as HTMLCanvasElement;
      const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      let inked = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] > 0 && (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200)) inked++;
      }
      return {
        count: wrappers.length,
        sizes: wrappers.map((w) => [
          w.getBoundingClientRect().width,
          w.getBoundingClientRect().height,
        ]),
        inked,
      };
    });
    expect(shown.count).toBe(count);
    // Fit width: 1000 px wide, but never below 25 % (a 3024-pt page is wider).
    sizes.forEach(([w1, h1], i) => {
      const scale = Math.max(1000 / w1, (0.25 * 96) / 72);
      expect(shown.sizes[i][0]).toBeCloseTo(w1 * scale, 0);
      expect(Math.abs(shown.sizes[i][1] - h1 * scale)).toBeLessThan(2);
    });
    expect(shown.inked).toBeGreaterThan(0);
  });

  it("found every optional resource pdf.js asked for", () => {
    // The documents above ask for decoder modules, a colour profile and
    // standard font data; each must come from the assets.
    expect(resources.length).toBeGreaterThan(0);
    expect(missing).toEqual([]);
  });

  it.each(fails)("%s fails with its notice", async (file, notice) => {
    expect(await openPdf(s, join("/corpus", file), readFileSync(join(CORPUS, file)))).toBe(notice);
  });
});
