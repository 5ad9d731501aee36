// Measures, per document: opened by pdf.js / saved by pdf-lib alone / prepared
// by the host's qpdf step / saved by pdf-lib after it / pages kept / finished
// copy `qpdf --check` clean / protection unchanged (`qpdf --show-encryption`).
// Usage: node bench/repair/repair.mjs PDF_TOOL CORPUS_DIR OUT_DIR
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";
import { PDFDocument, StandardFonts } from "pdf-lib";

const [tool, corpus, out] = process.argv.slice(2);
const gen = path.join(out, "generated");
fs.mkdirSync(gen, { recursive: true });

function qpdf(args) {
  return spawnSync("qpdf", args, { encoding: "latin1", maxBuffer: 1 << 30 });
}

// ---- generated cases ---------------------------------------------------
function buildPdf(objects) {
  let body = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const offsets = objects.map((object, i) => {
    const at = body.length;
    body += `${i + 1} 0 obj\n${object}\nendobj\n`;
    return at;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) body += `${String(o).padStart(10, "0")} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, "latin1");
}
const stream = (data) => `<< /Length ${data.length} >>\nstream\n${data}\nendstream`;
const text = (t) => stream(`BT /F1 24 Tf 72 700 Td (${t}) Tj ET`);
const font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const page = (parent, content, extra = "") =>
  `<< /Type /Page /Parent ${parent} 0 R /Contents ${content} 0 R ${extra} >>`;
const box = "/MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>";

function generate() {
  const cases = [];
  const base = path.join(corpus, "tracemonkey.pdf");
  const add = (name, bytes, password = "") => {
    const file = path.join(gen, `${name}.pdf`);
    fs.writeFileSync(file, bytes);
    cases.push({ name: `gen:${name}`, file, password });
  };
  const encrypt = (name, args, password) => {
    const file = path.join(gen, `${name}.pdf`);
    const r = qpdf(["--allow-weak-crypto", "--encrypt", ...args, "--", base, file]);
    if (r.status !== 0 && r.status !== 3) throw new Error(r.stderr);
    cases.push({ name: `gen:${name}`, file, password });
  };
  encrypt("rc4_40_no_user_pw", ["", "own", "40"], "");
  encrypt("rc4_128_no_user_pw", ["", "own", "128", "--use-aes=n"], "");
  encrypt("rc4_128_user_pw", ["user", "own", "128", "--use-aes=n"], "user");
  encrypt("rc4_128_v4", ["user", "own", "128", "--use-aes=n", "--force-V4"], "user");
  encrypt("aes128_no_user_pw", ["", "own", "128", "--use-aes=y"], "");
  encrypt("aes128_user_pw", ["user", "own", "128", "--use-aes=y"], "user");
  encrypt("aes256_no_user_pw", ["", "own", "256"], "");
  encrypt("aes256_user_pw", ["user", "own", "256"], "user");
  encrypt("aes256_owner_pw_given", ["user", "own", "256"], "own");
  encrypt("aes256_restricted", ["", "own", "256", "--modify=none", "--extract=n"], "");

  const whole = fs.readFileSync(base);
  add("truncated_90pct", whole.subarray(0, Math.floor(whole.length * 0.9)));
  const linear = path.join(gen, "linearized.pdf");
  qpdf(["--linearize", base, linear]);
  const lin = fs.readFileSync(linear);
  add("truncated_linearized_90pct", lin.subarray(0, Math.floor(lin.length * 0.9)));
  add("truncated_linearized_50pct", lin.subarray(0, Math.floor(lin.length * 0.5)));
  const nl = whole.indexOf(0x0a) + 1;
  add(
    "xref_offsets_shifted",
    Buffer.concat([whole.subarray(0, nl), Buffer.alloc(37, 0x0a), whole.subarray(nl)]),
  );
  const s = whole.toString("latin1");
  const sx = s.lastIndexOf("startxref\n") + 10;
  add(
    "startxref_wrong",
    Buffer.from(s.slice(0, sx) + "99" + s.slice(s.indexOf("\n", sx)), "latin1"),
  );

  add(
    "tree_nested_inherited",
    buildPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> >>",
      font,
      "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 /Rotate 90 >>",
      page(2, 8),
      page(4, 9),
      page(4, 10),
      text("Three"),
      text("One"),
      text("Two"),
    ]),
  );
  add(
    "tree_kid_without_type_count_wrong",
    buildPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 7 >>",
      font,
      `<< /Parent 2 0 R ${box} /Contents 6 0 R >>`,
      page(2, 7, box),
      text("One"),
      text("Two"),
    ]),
  );
  add(
    "tree_same_page_twice",
    buildPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 2 >>",
      font,
      page(2, 5, box),
      text("Twice"),
    ]),
  );
  add(
    "tree_loop",
    buildPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 2 0 R] /Count 2 >>",
      font,
      page(2, 5, box),
      text("Once"),
    ]),
  );
  add(
    "tree_catalog_pages_missing",
    buildPdf([
      "<< /Type /Catalog /Pages 9 0 R >>",
      "null",
      font,
      page(9, 5, box),
      text("One"),
      page(9, 7, box),
      text("Two"),
    ]),
  );
  add(
    "tree_kids_not_array",
    buildPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids 4 0 R /Count 1 >>",
      font,
      page(2, 5, box),
      text("Alone"),
    ]),
  );
  add(
    "no_media_box",
    buildPdf([
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      font,
      page(2, 5, "/Resources << /Font << /F1 3 0 R >> >>"),
      text("Letter"),
    ]),
  );
  return cases;
}

// ---- corpus --------------------------------------------------------------
function corpusCases() {
  const lines = fs.readFileSync(path.join(corpus, "MANIFEST.tsv"), "utf8").trim().split("\n");
  const head = lines.shift().split("\t");
  const col = (row, name) => row[head.indexOf(name)];
  return lines
    .map((line) => line.split("\t"))
    .filter((row) => col(row, "file").endsWith(".pdf"))
    .map((row) => {
      const m = /user password "([^"]+)"/.exec(col(row, "exercises"));
      return {
        name: col(row, "file"),
        file: path.join(corpus, col(row, "file")),
        password: m ? m[1] : "",
      };
    });
}

// ---- the steps -------------------------------------------------------------
// Our own texts are kept whole up to qpdf's detail; others are cut short.
const short = (e) =>
  String(e?.message ?? e)
    .split("\n")[0]
    .replace("this PDF is damaged in a way Velloria cannot repair ", "damaged ")
    .slice(0, 90);

// The pages pdf.js shows: of the numPages slots, those whose page it can load.
async function pdfjsPages(bytes, password) {
  const task = getDocument({
    data: new Uint8Array(bytes),
    password,
    isEvalSupported: false,
    verbosity: 0,
  });
  try {
    const doc = await task.promise;
    let shown = 0;
    for (let i = 1; i <= doc.numPages; i++) {
      try {
        await doc.getPage(i);
        shown++;
      } catch {}
    }
    return { slots: doc.numPages, shown };
  } finally {
    await task.destroy();
  }
}

async function quietly(run) {
  // pdf-lib reports what it skips on the console; the table is the output here.
  const saved = [console.log, console.warn];
  console.log = console.warn = () => {};
  try {
    return await run();
  } finally {
    [console.log, console.warn] = saved;
  }
}

async function pdfLibSave(bytes) {
  return quietly(() => pdfLibSaveLoud(bytes));
}

async function pdfLibSaveLoud(bytes) {
  const doc = await PDFDocument.load(bytes);
  const f = await doc.embedFont(StandardFonts.Helvetica);
  for (const p of doc.getPages()) p.drawText("filled in", { x: 20, y: 20, size: 12, font: f });
  return { pages: doc.getPageCount(), bytes: await doc.save() };
}

function runTool(args, password) {
  const r = spawnSync(tool, args, { input: password + "\n", encoding: "utf8" });
  if (r.status !== 0) throw new Error(r.stderr.trim());
  return r.stdout.trim();
}

const showEncryption = (file, password) =>
  qpdf(["--show-encryption", `--password=${password}`, file]).stdout;

async function measure({ name, file, password }) {
  const row = {
    name,
    opened: "-",
    alone: "-",
    prepared: "-",
    saved: "-",
    pages: "-",
    check: "-",
    protection: "-",
    reopened: "-",
  };
  const bytes = fs.readFileSync(file);
  let shown;
  try {
    const seen = await pdfjsPages(bytes, password);
    shown = seen.shown;
    row.opened = seen.shown === seen.slots ? `yes ${shown}p` : `yes ${shown} of ${seen.slots}p`;
  } catch (e) {
    row.opened = `no (${short(e)})`;
  }
  try {
    await pdfLibSave(bytes);
    row.alone = "yes";
  } catch (e) {
    row.alone = "no";
  }
  const preparedFile = path.join(out, "prepared.pdf");
  try {
    row.prepared = `yes ${runTool(["prepare", file, preparedFile], password)}p`;
  } catch (e) {
    row.prepared = `no (${short(e)})`;
    return row;
  }
  let completed;
  try {
    completed = await pdfLibSave(fs.readFileSync(preparedFile));
    row.saved = `yes ${completed.pages}p`;
    row.pages =
      shown === undefined
        ? "n/a"
        : completed.pages === shown
          ? "kept"
          : completed.pages > shown
            ? `kept +${completed.pages - shown}`
            : `LOST ${shown}->${completed.pages}`;
  } catch (e) {
    row.saved = `no (${short(e)})`;
    return row;
  }
  const completedFile = path.join(out, "completed.pdf");
  const finishedFile = path.join(out, "finished.pdf");
  fs.writeFileSync(completedFile, completed.bytes);
  try {
    runTool(["finish", completedFile, file, finishedFile], password);
  } catch (e) {
    row.check = `finish failed (${short(e)})`;
    return row;
  }
  const check = qpdf(["--check", `--password=${password}`, finishedFile]);
  row.check = check.status === 0 ? "clean" : `exit ${check.status}`;
  const same = showEncryption(file, password) === showEncryption(finishedFile, password);
  const encrypted = !showEncryption(file, password).startsWith("File is not encrypted");
  row.protection = !encrypted ? "none" : same ? "same" : "DIFFERS";
  try {
    const again = await pdfjsPages(fs.readFileSync(finishedFile), password);
    row.reopened = again.shown === shown ? "yes" : `${again.shown}p`;
  } catch (e) {
    row.reopened = `no (${short(e)})`;
  }
  return row;
}

const cases = [...corpusCases(), ...generate()];
const rows = [];
for (const c of cases) rows.push(await measure(c));

const cols = [
  "name",
  "opened",
  "alone",
  "prepared",
  "saved",
  "pages",
  "check",
  "protection",
  "reopened",
];
const titles = {
  name: "document",
  opened: "pdf.js opens",
  alone: "pdf-lib alone saves",
  prepared: "qpdf prepares",
  saved: "pdf-lib saves after",
  pages: "pages",
  check: "qpdf --check",
  protection: "protection",
  reopened: "pdf.js reopens copy",
};
console.log(`| ${cols.map((c) => titles[c]).join(" | ")} |`);
console.log(`|${cols.map(() => "---").join("|")}|`);
for (const r of rows) console.log(`| ${cols.map((c) => r[c]).join(" | ")} |`);
const opened = rows.filter((r) => r.opened.startsWith("yes"));
const savedAfter = opened.filter(
  (r) => r.saved.startsWith("yes") && r.pages.startsWith("kept") && r.check === "clean",
);
console.log(
  `\nopened by pdf.js: ${opened.length}/${rows.length}; of those saved by pdf-lib alone: ` +
    `${opened.filter((r) => r.alone === "yes").length}; saved through qpdf with every page and a clean check: ${savedAfter.length}`,
);
for (const r of opened.filter((x) => !savedAfter.includes(x)))
  console.log(`  not saved: ${r.name}: ${r.prepared} / ${r.saved} / ${r.pages} / ${r.check}`);
