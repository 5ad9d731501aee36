// What the page does on save, for the host tests: load the bytes at argv[2]
// with pdf-lib's defaults, draw a line of text on every page, save to argv[3].
// Prints the page count; a load or save failure exits 1 with pdf-lib's message.
const fs = require("node:fs");
const { PDFDocument, StandardFonts } = require("pdf-lib");

(async () => {
  const doc = await PDFDocument.load(fs.readFileSync(process.argv[2]));
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const page of doc.getPages()) {
    page.node.normalize(); // as the page does before it draws
    page.drawText("filled in", { x: 20, y: 20, size: 12, font });
  }
  fs.writeFileSync(process.argv[3], await doc.save());
  process.stdout.write(String(doc.getPageCount()));
})().catch((error) => {
  process.stderr.write(String(error && error.message));
  process.exit(1);
});
