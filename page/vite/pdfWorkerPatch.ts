// A change to pdf.js's worker, made when the page is built.
//
// pdf.js finds page N by walking the page tree from the root every time it is
// asked, pushing every kid of every node it passes. In a flat tree (every page
// a kid of the root, as pdf-lib, LibreOffice and many others write it) each
// lookup therefore costs the page count, and laying out every page costs its
// square: 5,000 pages took 15 s. The walk caches how many pages each kid it
// has seen holds; once every kid before page N is known to hold exactly one
// page, the walk would skip them all and land on kid N. The shortcut below
// takes that step directly and leaves every other case to the walk, so the
// pages it finds, and the errors it raises, stay pdf.js's own.

/** The start of `Catalog.getPageDict` in pdf.js 6.1.200's worker. */
export const ANCHOR = `  async getPageDict(pageIndex) {
    const nodesToVisit = [this.toplevelPagesDict];`;

const SHORTCUT = `  #flatKids = null;
  #flatKnown = 0;
  async #flatPageDict(pageIndex) {
    const root = this.toplevelPagesDict;
    const kids = root.getRaw("Kids");
    const count = root.getRaw("Count");
    if (!Array.isArray(kids) || !Number.isInteger(count) || pageIndex >= Math.min(count, kids.length)) {
      return null;
    }
    if (this.#flatKids !== kids) {
      this.#flatKids = kids;
      this.#flatKnown = 0;
    }
    while (this.#flatKnown < pageIndex) {
      const kid = kids[this.#flatKnown];
      if (!(kid instanceof Ref) || this.pageKidsCountCache.get(kid) !== 1) {
        return null;
      }
      this.#flatKnown++;
    }
    const ref = kids[pageIndex];
    if (!(ref instanceof Ref) || ref.toString() === this.#catDict.getRaw("Pages")?.toString()) {
      return null;
    }
    const obj = await (this.pageDictCache.get(ref) || this.xref.fetchAsync(ref));
    if (!(obj instanceof Dict)) {
      return null;
    }
    let type = obj.getRaw("Type");
    if (type instanceof Ref) {
      type = await this.xref.fetchAsync(type);
    }
    if (!isName(type, "Page") && obj.has("Kids")) {
      return null;
    }
    if (!this.pageKidsCountCache.has(ref)) {
      this.pageKidsCountCache.put(ref, 1);
    }
    if (!this.pageIndexCache.has(ref)) {
      this.pageIndexCache.put(ref, pageIndex);
    }
    return [obj, ref];
  }
  async getPageDict(pageIndex) {
    const flat = await this.#flatPageDict(pageIndex);
    if (flat) {
      return flat;
    }
    const nodesToVisit = [this.toplevelPagesDict];`;

/** The worker's source with the shortcut in `getPageDict`. Throws when the
 * source is not the one the shortcut was written for (a new pdf.js). */
export function patchPdfWorker(source: string): string {
  const at = source.indexOf(ANCHOR);
  if (at < 0 || source.indexOf(ANCHOR, at + 1) >= 0) {
    throw new Error(
      "pdf.js's worker does not hold Catalog.getPageDict as expected: " +
        "check page/vite/pdfWorkerPatch.ts against the new pdf.js",
    );
  }
  return source.slice(0, at) + SHORTCUT + source.slice(at + ANCHOR.length);
}
