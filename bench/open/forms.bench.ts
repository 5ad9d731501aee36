// Opening a form of 200 text fields on 2 pages against the same two pages
// without fields, in headless Chromium through the page's own "Open PDF…":
// from the file's bytes arriving to the first page drawn, and to the first
// page's 100 fields shown as editable elements. The fields are to come with
// the first page: at most 10 % after the form's own first page is drawn (its
// widgets drawn by pdf.js), which the table compares with the same pages
// without fields too.
//   npx vitest run --config bench/open/vitest.config.ts bench/open/forms.bench.ts
import { it } from "vitest";
import { openPdf } from "../../tests/page/actions";
import { openPage } from "../../tests/page/harness";
import { makeFieldsForm } from "../formFixture";
import { RUNS, median } from "./measure";

interface Timing {
  firstPage: number;
  fields: number;
}

async function measure(bytes: Uint8Array, name: string): Promise<Timing> {
  const s = await openPage();
  try {
    // The worker starts while the user is in the dialog (as open.bench.ts).
    s.host.openAnswers.push(null);
    await s.page.click("#open-btn");
    await s.page.evaluate(() => new Promise((ok) => setTimeout(ok, 1000)));
    // When the first page's fields stand in the page, by the page's clock.
    await s.page.evaluate(() => {
      const w = window as unknown as { fieldsAt?: number };
      const seen = () =>
        document.querySelectorAll("#pages > .page:first-child .field .field-editor").length >= 100;
      new MutationObserver((_, observer) => {
        if (!seen()) return;
        w.fieldsAt = performance.now();
        observer.disconnect();
      }).observe(document.getElementById("pages")!, { childList: true, subtree: true });
    });
    const notice = await openPdf(s, `/bench/${name}`, bytes);
    if (!notice.startsWith("PDF loaded")) throw new Error(notice);
    return await s.page.evaluate(async (expectFields) => {
      const w = window as unknown as { fieldsAt?: number };
      const end = Date.now() + 30_000;
      while (expectFields && w.fieldsAt === undefined && Date.now() < end)
        await new Promise((ok) => setTimeout(ok, 20));
      const at = (mark: string) => performance.getEntriesByName(`velloria:${mark}`)[0]!.startTime;
      return {
        firstPage: at("first-page") - at("bytes"),
        fields: expectFields ? (w.fieldsAt ?? NaN) - at("bytes") : NaN,
      };
    }, name.startsWith("form"));
  } finally {
    await s.close();
  }
}

it("shows a form's fields with its first page", async () => {
  const form = await makeFieldsForm(true);
  const plain = await makeFieldsForm(false);
  const runs: { form: Timing[]; plain: Timing[] } = { form: [], plain: [] };
  for (let r = 0; r < RUNS; r++) {
    runs.plain.push(await measure(plain, "plain.pdf"));
    runs.form.push(await measure(form, "form.pdf"));
  }
  const plainFirst = median(runs.plain.map((t) => t.firstPage));
  const formFirst = median(runs.form.map((t) => t.firstPage));
  const formFields = median(runs.form.map((t) => Math.max(t.firstPage, t.fields)));
  console.log(
    `Opening 2 pages, median of ${RUNS} (ms from the bytes arriving):\n` +
      `  without fields: first page ${plainFirst.toFixed(0).padStart(6)}\n` +
      `  200 fields:     first page ${formFirst.toFixed(0).padStart(6)}, ` +
      `with its fields ${formFields.toFixed(0).padStart(6)}\n` +
      `  fields shown at ${((formFields / formFirst) * 100).toFixed(0)} % of the form's own first page ` +
      `(target ≤ 110 %), ${((formFields / plainFirst) * 100).toFixed(0)} % of the pages' without fields`,
  );
});
