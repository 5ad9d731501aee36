// Draws the items onto a freshly loaded copy of the document and serialises it.
// Takes plain data only (no page elements), so it runs the same in the page and
// under Node for the benchmarks.
import {
  PDFArray,
  PDFContentStream,
  PDFDict,
  PDFDocument,
  PDFName,
  PDFNumber,
  PDFRawStream,
  PDFStream,
  StandardFonts,
  concatTransformationMatrix,
  decodePDFRawStream,
  degrees,
  drawObject,
  popGraphicsState,
  pushGraphicsState,
  rgb,
  type PDFFont,
  type PDFImage,
  type PDFObject,
  type PDFPage,
} from "pdf-lib";
import { parseHexColor } from "./model/color";
import { balancingWrap, combineBalances, graphicsStateBalance } from "./model/contentBalance";
import { jpegOrientation, orientationMatrix } from "./model/exif";
import { imageMatrix, pageViewOf, placeItem, placeText, type PageView } from "./model/pageMapping";
import { pictureFormat } from "./model/pictureFormat";
import type { FontHost } from "../core/fontHost";
import type { FieldEntry } from "../core/formField";
import { planForm, writeForm } from "./fieldFill";
import { drawShapedItem, prepareShapedText } from "./shapedText";
import {
  flattenAllWidgets,
  flattenCoveredWidgets,
  hasFormFields,
  type PageAccess,
} from "./flattenWidgets";
import { itemUserBox } from "./model/itemBounds";
import type { Box } from "./model/pageMapping";
import { timed } from "./timing";
import { drawDrawing } from "./drawings";
import { drawingOfSvg } from "../core/drawing";
import { trackChanges, updateObjects } from "./incremental";
import { loadLazily } from "./lazyDocument";
import { attachEditRecord } from "./editRecordWrite";
import { sha256Hex } from "../core/webCrypto";
import { updateSection, type UpdateBase } from "./model/updateSection";
import type { ImageSnapshot, ItemSnapshot, TextSnapshot } from "./model/snapshot";

/** A number, or the numbers of an array, as written in the file. */
function plain(obj: PDFObject | undefined, page: PDFPage): unknown {
  const value = obj ? page.doc.context.lookup(obj) : undefined;
  if (value instanceof PDFNumber) return value.asNumber();
  if (value instanceof PDFArray) {
    return value.asArray().map((entry) => plain(entry, page));
  }
  return undefined;
}

/** The page as the viewer shows it. The boxes and the rotation are inherited
 * through the page tree; the user unit belongs to the page alone. */
export function pageViewOfPage(page: PDFPage): PageView {
  const node = page.node;
  return pageViewOf({
    mediaBox: plain(node.getInheritableAttribute(PDFName.MediaBox), page),
    cropBox: plain(node.getInheritableAttribute(PDFName.CropBox), page),
    rotate: plain(node.getInheritableAttribute(PDFName.of("Rotate")), page),
    userUnit: plain(node.get(PDFName.of("UserUnit")), page),
  });
}

function decodedContent(obj: PDFObject | undefined): Uint8Array | null {
  if (obj instanceof PDFRawStream) return decodePDFRawStream(obj).decode();
  if (obj instanceof PDFContentStream) return obj.getUnencodedContents();
  return null;
}

/** Makes the page's own content end in the state it started from, so that
 * items drawn after it start from the page's own state in every viewer. Left
 * as it is when a stream cannot be read. */
function balancePageContent(page: PDFPage): void {
  page.node.normalize(); // one content array, wrapped in q … Q
  const contents = page.node.Contents();
  if (!(contents instanceof PDFArray)) return;
  const parts = [];
  try {
    for (let i = 0; i < contents.size(); i++) {
      const bytes = decodedContent(contents.lookup(i));
      if (!bytes) return;
      parts.push(graphicsStateBalance(bytes));
    }
  } catch {
    return; // a filter the writer cannot decode
  }
  const { push, pop } = balancingWrap(combineBalances(parts));
  if (push === 0 && pop === 0) return;
  const context = page.doc.context;
  const start = context.contentStream(Array.from({ length: push }, () => pushGraphicsState()));
  const end = context.contentStream(Array.from({ length: pop }, () => popGraphicsState()));
  page.node.wrapContentStreams(context.register(start), context.register(end));
}

function drawTextItem(page: PDFPage, view: PageView, item: TextSnapshot, font: PDFFont): void {
  const lines = item.text.split("\n");
  const placed = placeText(view, item, lines.length);
  const { r, g, b } = parseHexColor(item.color);
  lines.forEach((line, i) => {
    const { x, y } = placed.baselines[i]!;
    page.drawText(line, {
      x,
      y,
      size: placed.size,
      font,
      color: rgb(r, g, b),
      rotate: degrees(placed.angle),
    });
  });
}

/** A picture as the writer embeds it. */
export interface EmbeddedPicture {
  bytes: Uint8Array;
  isPng: boolean;
}

/** Gives the picture to embed for one shown `widthIn` × `heightIn` inches on
 * the saved page: the same, or fewer pixels of the same picture. */
export type PictureFitter = (
  picture: EmbeddedPicture,
  widthIn: number,
  heightIn: number,
) => Promise<EmbeddedPicture>;

async function drawImageItem(
  doc: PDFDocument,
  page: PDFPage,
  view: PageView,
  item: ImageSnapshot,
  fitPicture: PictureFitter | undefined,
  embedded?: Map<ImageSnapshot, EmbeddedPicture>,
): Promise<void> {
  const placed = placeItem(view, {
    kind: "image",
    left: item.left,
    top: item.top,
    width: item.width,
    height: item.height,
  });
  if (placed.kind !== "image") return;
  // A drawn signature is written as the strokes it was drawn with.
  const drawn = drawingOfSvg(item.bytes);
  if (drawn) return drawDrawing(doc, page, placed, drawn);
  // Read as the web view showed it: by the bytes, whatever the file's name said.
  let picture: EmbeddedPicture = {
    bytes: item.bytes,
    isPng: pictureFormat(item.bytes, item.isPng) === "png",
  };
  if (fitPicture) {
    const inches = (units: number) => (Math.abs(units) * view.userUnit) / 72;
    picture = await fitPicture(picture, inches(placed.width), inches(placed.height));
  }
  embedded?.set(item, picture);
  const { bytes, isPng } = picture;
  const image = isPng ? await doc.embedPng(bytes) : await doc.embedJpg(bytes);
  // The web view shows a JPEG turned by its EXIF orientation; the embedded
  // picture holds the stored pixels, so the same turn goes into the matrix.
  const inner = orientationMatrix(isPng ? 1 : jpegOrientation(bytes));
  const name = page.node.newXObject("Image", image.ref);
  page.pushOperators(
    pushGraphicsState(),
    concatTransformationMatrix(...imageMatrix(placed, inner)),
    drawObject(name),
    popGraphicsState(),
  );
  await encodeNow(doc, image);
}

/** The writer compresses a picture's pixels only while serialising, in one
 * uninterrupted stretch; doing it here, item by item, lets composing give the
 * thread back between pictures (and the "Preparing…" notice show). */
async function encodeNow(doc: PDFDocument, image: PDFImage): Promise<void> {
  await image.embed();
  const stream = doc.context.lookup(image.ref);
  if (!(stream instanceof PDFStream)) return;
  stream.getContentsSize();
  const mask = doc.context.lookup(stream.dict.get(PDFName.of("SMask")));
  if (mask instanceof PDFStream) mask.getContentsSize();
}

/** How long composing may run before it gives the page's thread back (so the
 * "Preparing…" notice and other work get their turn), ms. */
const SLICE_MS = 50;

/** Resolves on a later turn of the event loop once the current slice of work
 * has run for SLICE_MS; at once otherwise. */
function makeYielder(): () => Promise<void> {
  let sliceStart = performance.now();
  return async () => {
    if (performance.now() - sliceStart < SLICE_MS) return;
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
    sliceStart = performance.now();
  };
}

/** The page count check: a damaged file can load with fewer pages than the
 * viewer found, and saving it would silently drop pages. */
function checkComplete(found: number, shown: number): void {
  if (found < shown) {
    throw new Error(
      `The document could not be read completely: only ${found} of ${shown} pages were found.`,
    );
  }
}

/** pdf-lib could not read the document (it is encrypted, damaged, or reads
 * with fewer pages than were shown); `cause` is pdf-lib's own error. A copy
 * repaired by the host may still be read. */
export class SourceRefused extends Error {
  override name = "SourceRefused";
  constructor(override readonly cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause));
  }
}

/** The document read for an update: only what the save looks up, when its
 * cross-reference sections allow; else whole, as any save reads it. */
async function loadForUpdate(source: Uint8Array): Promise<PDFDocument> {
  try {
    return loadLazily(source);
  } catch (e) {
    console.warn(e);
    return PDFDocument.load(source, { updateMetadata: false });
  }
}

async function readSource(
  source: Uint8Array,
  shownPages: number,
  update: UpdateBase | undefined,
): Promise<{ doc: PDFDocument; font: PDFFont; pages: PDFPage[] }> {
  try {
    // An update leaves what it does not change as it was, /Info included.
    const doc = update ? await loadForUpdate(source) : await PDFDocument.load(source);
    if (update) trackChanges(doc, update.nextObject);
    const font = await doc.embedFont(StandardFonts.Helvetica);
    const pages = doc.getPages();
    checkComplete(pages.length, shownPages);
    return { doc, font, pages };
  } catch (e) {
    throw new SourceRefused(e);
  }
}

/** What becomes of a document's form fields in the copy. */
export type FormChoice = "keep" | "flatten";

/** What a save draws with besides the items. */
export interface DrawOptions {
  /** The host's faces for text beyond WinAnsi; without them such text is refused. */
  fonts?: FontHost;
  /** Picks the pixels each picture is embedded with; as placed without it. */
  fitPicture?: PictureFitter;
  /** New values of the form's fields; the form is left as it is without any. */
  fields?: readonly FieldEntry[];
  /** Asked, once the document is read, when it has form fields; the fields
   * stay fillable without it. */
  formChoice?: () => Promise<FormChoice>;
  /** Composes for an incremental update to the original (`composeUpdate`). */
  update?: UpdateBase;
  /** Filled with the pixels each picture was embedded with. */
  embedded?: Map<ImageSnapshot, EmbeddedPicture>;
}

/** Each page's view, read when first needed, and its own content balanced
 * once before the first thing is drawn on it. */
function pageAccess(pages: readonly PDFPage[]): PageAccess {
  const views = new Map<number, PageView>();
  const balanced = new Set<number>();
  const page = (pageIndex: number) => {
    const found = pages[pageIndex];
    if (!found) throw new Error(`The document has no page ${pageIndex + 1}.`);
    return found;
  };
  return {
    viewOf(pageIndex) {
      let view = views.get(pageIndex);
      if (!view) {
        view = pageViewOfPage(page(pageIndex));
        views.set(pageIndex, view);
      }
      return view;
    },
    readyToDraw(pageIndex) {
      if (balanced.has(pageIndex)) return;
      balanced.add(pageIndex);
      balancePageContent(page(pageIndex));
    },
  };
}

/** The items' boxes in default user space, per page. */
function itemBoxesByPage(items: readonly ItemSnapshot[], access: PageAccess): Map<number, Box[]> {
  const boxes = new Map<number, Box[]>();
  for (const item of items) {
    const box = itemUserBox(access.viewOf(item.pageIndex), item);
    const list = boxes.get(item.pageIndex);
    if (list) list.push(box);
    else boxes.set(item.pageIndex, [box]);
  }
  return boxes;
}

/** Loads `source`, fills its fields with `options.fields` and draws `items`
 * on it in order; the document is left for the caller to serialise.
 * `shownPages` is the number of pages the viewer showed. */
export async function drawItems(
  source: Uint8Array,
  items: readonly ItemSnapshot[],
  shownPages: number,
  options: DrawOptions = {},
): Promise<PDFDocument> {
  const yieldIfDue = makeYielder();
  const { doc, font, pages } = await timed("load", () =>
    readSource(source, shownPages, options.update),
  );
  dropUsageRights(doc);
  const choice: FormChoice =
    options.formChoice && hasFormFields(doc) ? await options.formChoice() : "keep";
  // Fields are filled first, their text in the same subsets as the items':
  // a widget flattened below is drawn with the value it was given.
  const form = await timed("form-plan", () =>
    planForm(doc, pages, options.fields ?? [], options.fonts),
  );
  const shaped = await prepareShapedText(doc, items, options.fonts, form?.requests ?? []);
  if (form) await timed("form-write", () => writeForm(doc, form, shaped));
  const access = pageAccess(pages);
  // Fields go beneath the items: an item the user placed over a field shows
  // in the copy as it did on screen.
  await timed("fields", () => {
    if (choice === "flatten") flattenAllWidgets(doc, access);
    else flattenCoveredWidgets(doc, itemBoxesByPage(items, access), access);
  });
  await timed("draw", async () => {
    for (const item of items) {
      await yieldIfDue();
      const page = pages[item.pageIndex];
      if (!page) throw new Error(`The document has no page ${item.pageIndex + 1}.`);
      const view = access.viewOf(item.pageIndex);
      access.readyToDraw(item.pageIndex);
      if (item.type === "image")
        await drawImageItem(doc, page, view, item, options.fitPicture, options.embedded);
      else if (shaped.items.has(item)) drawShapedItem(page, view, item, shaped);
      else drawTextItem(page, view, item, font);
    }
  });
  await yieldIfDue();
  return doc;
}

/** The copy is written anew, so the signature that enables a reader's
 * extra features (/Perms /UR3, /UR) no longer matches it: Adobe Reader would
 * warn and turn filling off. A certification (/DocMDP) stays. */
function dropUsageRights(doc: PDFDocument): void {
  const perms = doc.catalog.lookup(PDFName.of("Perms"));
  if (!(perms instanceof PDFDict)) return;
  perms.delete(PDFName.of("UR3"));
  perms.delete(PDFName.of("UR"));
  if (perms.keys().length === 0) doc.catalog.delete(PDFName.of("Perms"));
}

/** The writer never draws fields in its own way (its form layer is not used,
 * and this keeps it so). */
export const SAVE_OPTIONS = { updateFieldAppearances: false } as const;

/** The new document's bytes: `drawItems`, then the writer's default serialisation. */
export async function composeDocument(
  source: Uint8Array,
  items: readonly ItemSnapshot[],
  shownPages: number,
  options: DrawOptions = {},
): Promise<Uint8Array> {
  return (await drawItems(source, items, shownPages, options)).save(SAVE_OPTIONS);
}

/** The section that, appended to `source`, makes the completed copy: only the
 * objects drawing the items made or changed, after the original's bytes. */
export async function composeUpdate(
  source: Uint8Array,
  items: readonly ItemSnapshot[],
  shownPages: number,
  base: UpdateBase,
  options: DrawOptions = {},
): Promise<Uint8Array> {
  if (source.length !== base.length) throw new Error("The update's base is another document.");
  const sha256 = base.sha256 || (await timed("hash", () => sha256Hex(source)));
  const embedded = new Map<ImageSnapshot, EmbeddedPicture>();
  const doc = await drawItems(source, items, shownPages, { ...options, update: base, embedded });
  attachEditRecord(doc, { length: base.length, sha256 }, items, options.fields ?? [], embedded);
  const objects = await timed("objects", () => updateObjects(doc));
  return timed("section", () =>
    updateSection(base, objects, crypto.getRandomValues(new Uint8Array(16))),
  );
}
