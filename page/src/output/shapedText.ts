// Text items that hold anything outside WinAnsi: shaped by the host with the
// faces the screen shows, each face embedded once per save as a subset of the
// glyphs all items use, and drawn glyph by glyph where the shaper put them.
import {
  PDFOperator,
  PDFOperatorNames as Ops,
  beginText,
  endText,
  endMarkedContent,
  popGraphicsState,
  pushGraphicsState,
  setFillingRgbColor,
  setFontAndSize,
  setTextMatrix,
  setTextRise,
  type PDFDocument,
  type PDFName,
  type PDFPage,
} from "pdf-lib";
import { parseHexColor } from "./model/color";
import { codePointLabel, isWinAnsiText, subsetTag, utf16Hex } from "../core/fontEncoding";
import { TEXT_FAMILY, type FaceInfo, type FontHost, type ShapedLine } from "../core/fontHost";
import { lineSegments, pdfNumber, type LineGlyph } from "./model/glyphPositions";
import { glyphUnicodes, needsActualText, runClusters, type Cluster } from "./model/glyphText";
import { faceBaseline, placeText, type PageView } from "./model/pageMapping";
import { embedSubsetFont, type EmbeddedFont } from "./compositeFont";
import type { ItemSnapshot, TextSnapshot } from "./model/snapshot";
import { timed } from "./timing";

/** A save refused for a reason the user can act on; its message is meant to
 * follow "Could not save: " as it is. */
export class SaveRefusal extends Error {
  override name = "SaveRefusal";
}

export function uncoveredCharacterMessage(cp: number): string {
  return `no installed font can draw “${String.fromCodePoint(cp)}” (${codePointLabel(cp)}). Install a font that covers it.`;
}

export const COLOUR_EMOJI_MESSAGE = "Velloria cannot save colour emoji yet.";

export interface PreparedLine {
  text: string;
  shaped: ShapedLine;
  /** Per run (visual order): whether it is wrapped in /ActualText. */
  actualText: boolean[];
}

interface PreparedFace {
  info: FaceInfo;
  gids: Set<number>;
  clusters: Cluster[];
  font?: EmbeddedFont;
}

/** A line shaped elsewhere (a form field's) whose faces go into the same
 * subsets as the items'. Its characters were checked for coverage already. */
export interface ShapedRequest {
  text: string;
  shaped: ShapedLine;
  faces: readonly FaceInfo[];
}

/** What the writer prepared for a save: per item, its shaped lines (null for
 * an empty line); per face, its embedded font; the other lines it was given. */
export interface ShapedTexts {
  items: Map<TextSnapshot, (PreparedLine | null)[]>;
  /** Items in a family of their own: the depth of their first baseline, em,
   * by their face's metrics (the screen lays them out so). */
  baselines: Map<TextSnapshot, number>;
  faces: Map<string, PreparedFace>;
  lines: Map<ShapedRequest, PreparedLine>;
}

/** The first character of the line, in typed order, that is in `missing`. */
export function firstMissing(line: string, missing: ReadonlySet<number>): number | undefined {
  for (const ch of line) {
    const cp = ch.codePointAt(0)!;
    if (missing.has(cp)) return cp;
  }
  return undefined;
}

/** Adds the glyphs of a shaped line to the faces that draw them; refuses a
 * colour face. */
function collectGlyphs(
  result: ShapedTexts,
  text: string,
  shaped: ShapedLine,
  infos: ReadonlyMap<string, FaceInfo>,
): void {
  for (const run of shaped.runs) {
    const info = infos.get(run.face);
    if (!info) throw new Error(`The shaper used a face it was not given: ${run.face}.`);
    if (run.glyphs.length === 0) continue;
    if (info.color) throw new SaveRefusal(COLOUR_EMOJI_MESSAGE);
    let face = result.faces.get(run.face);
    if (!face) {
      face = { info, gids: new Set(), clusters: [] };
      result.faces.set(run.face, face);
    }
    for (const g of run.glyphs) face.gids.add(g.gid);
    face.clusters.push(...runClusters(run, text));
  }
}

/** Shapes every text item that the standard font cannot write or that asks
 * for a family of its own, and embeds
 * the faces they and the `extra` lines use, one subset per face. Refuses
 * (before anything is drawn) when a character has no font or needs a colour
 * face. */
export async function prepareShapedText(
  doc: PDFDocument,
  items: readonly ItemSnapshot[],
  host: FontHost | undefined,
  extra: readonly ShapedRequest[] = [],
): Promise<ShapedTexts> {
  const result: ShapedTexts = {
    items: new Map(),
    baselines: new Map(),
    faces: new Map(),
    lines: new Map(),
  };
  const texts = items.filter(
    (item): item is TextSnapshot =>
      item.type === "text" && (item.family !== undefined || !isWinAnsiText(item.text)),
  );
  for (const line of extra) {
    collectGlyphs(result, line.text, line.shaped, new Map(line.faces.map((f) => [f.id, f])));
    result.lines.set(line, { text: line.text, shaped: line.shaped, actualText: [] });
  }
  if (texts.length === 0 && extra.length === 0) return result;
  if (!host)
    throw new Error("Text outside WinAnsi needs the host's fonts, which are not available.");

  // Every item's faces and lines are asked for at once: the host answers
  // them in turn, and no answer waits for the page to ask for the next.
  const answers = await timed("fonts-shape", () =>
    Promise.all(
      texts.map(async (item) => {
        const list = await host.faces({ family: item.family ?? TEXT_FAMILY, text: item.text });
        const faces = list.faces.map((f) => f.id);
        const lineTexts = item.text.split("\n");
        const lines = await Promise.all(
          lineTexts.map((text) =>
            text === "" ? null : host.shape({ text, faces, direction: "auto" }),
          ),
        );
        return { list, lineTexts, lines };
      }),
    ),
  );

  texts.forEach((item, index) => {
    const { list, lineTexts, lines } = answers[index]!;
    const infos = new Map(list.faces.map((f) => [f.id, f] as const));
    const prepared: (PreparedLine | null)[] = [];
    lineTexts.forEach((text, lineIndex) => {
      const shaped = lines[lineIndex];
      if (!shaped) {
        prepared.push(null);
        return;
      }
      const missing = firstMissing(text, new Set([...shaped.missing, ...list.missing]));
      if (missing !== undefined) throw new SaveRefusal(uncoveredCharacterMessage(missing));
      collectGlyphs(result, text, shaped, infos);
      prepared.push({ text, shaped, actualText: [] });
    });
    result.items.set(item, prepared);
    const first = list.faces[0];
    if (item.family !== undefined && first?.ascent !== undefined && first.descent !== undefined)
      result.baselines.set(
        item,
        faceBaseline(first.ascent / first.unitsPerEm, first.descent / first.unitsPerEm),
      );
  });

  const faceList = [...result.faces].map(([id, face]) => ({
    id,
    face,
    gids: [...face.gids].sort((a, b) => a - b),
  }));
  const subsets = await timed("fonts-subset", () =>
    Promise.all(faceList.map(({ id, gids }) => host.subset({ face: id, glyphs: gids }))),
  );
  const unicodes = new Map<string, Map<number, string>>();
  await timed("fonts-embed", () =>
    faceList.forEach(({ id, face, gids }, index) => {
      const subset = subsets[index]!;
      const codes = new Map(subset.codes);
      const lost = gids.find((gid) => !codes.has(gid));
      if (lost !== undefined)
        throw new Error(`The subset of ${face.info.postscriptName} lost glyph ${lost}.`);
      const map = glyphUnicodes(face.clusters);
      unicodes.set(id, map);
      face.font = embedSubsetFont(doc, subset, map, subsetTag(subset.postscriptName, gids));
    }),
  );

  for (const lines of [...result.items.values(), [...result.lines.values()]]) {
    for (const line of lines) {
      if (!line) continue;
      line.actualText = line.shaped.runs.map((run) => {
        const map = unicodes.get(run.face);
        return run.glyphs.length > 0 && needsActualText(run, line.text, (gid) => map?.get(gid));
      });
    }
  }
  return result;
}

/** The page's resource names of the embedded faces, added on first use. */
const pageFontNames = new WeakMap<PDFPage, Map<string, PDFName>>();

function fontName(page: PDFPage, faceId: string, font: EmbeddedFont): PDFName {
  let names = pageFontNames.get(page);
  if (!names) {
    names = new Map();
    pageFontNames.set(page, names);
  }
  let name = names.get(faceId);
  if (!name) {
    name = page.node.newFontDictionary("FV", font.ref);
    names.set(faceId, name);
  }
  return name;
}

/** An operator with its operands written as they are. */
function op(name: Ops, ...args: string[]): PDFOperator {
  return PDFOperator.of(name, args);
}

/** The glyphs of a line, left to right, with the codes and widths the
 * embedded fonts give them. */
function lineGlyphs(line: PreparedLine, fonts: string[], shaped: ShapedTexts): LineGlyph[] {
  const out: LineGlyph[] = [];
  line.shaped.runs.forEach((run, runIndex) => {
    const face = shaped.faces.get(run.face);
    if (!face?.font) return;
    let font = fonts.indexOf(run.face);
    if (font < 0) font = fonts.push(run.face) - 1;
    for (const g of run.glyphs) {
      const code = face.font.codeOf.get(g.gid)!;
      out.push({
        font,
        run: runIndex,
        code,
        width: face.font.widthOf.get(code) ?? 0,
        unitsPerEm: face.info.unitsPerEm,
        ax: g.ax,
        ay: g.ay,
        dx: g.dx,
        dy: g.dy,
      });
    }
  });
  return out;
}

/** Where a run of lines leaves the text state, so that each line sets only
 * what changed. */
export interface TextState {
  rise: number;
  font: string | null;
}

/** The operators that show one prepared line from the current text matrix:
 * font changes, rises, /ActualText spans and the TJ segments. `nameOf` gives
 * the resource name of a face in the stream being written. */
export function lineOperators(
  line: PreparedLine,
  shaped: ShapedTexts,
  size: number,
  nameOf: (faceId: string, font: EmbeddedFont) => PDFName,
  state: TextState,
): PDFOperator[] {
  const ops: PDFOperator[] = [];
  const fonts: string[] = [];
  const segments = lineSegments(lineGlyphs(line, fonts, shaped));
  let openRun = -1;
  segments.forEach((seg, s) => {
    if (seg.run !== openRun) {
      if (openRun >= 0 && line.actualText[openRun]) ops.push(endMarkedContent());
      openRun = seg.run;
      if (line.actualText[openRun]) {
        const run = line.shaped.runs[openRun]!;
        const text = line.text.slice(run.start, run.end);
        ops.push(
          op(Ops.BeginMarkedContentSequence, "/Span", `<< /ActualText <FEFF${utf16Hex(text)}> >>`),
        );
      }
    }
    const faceId = fonts[seg.font]!;
    if (faceId !== state.font) {
      ops.push(setFontAndSize(nameOf(faceId, shaped.faces.get(faceId)!.font!), size));
      state.font = faceId;
    }
    const segRise = seg.rise * size;
    if (pdfNumber(segRise) !== pdfNumber(state.rise)) {
      ops.push(setTextRise(Number(pdfNumber(segRise))));
      state.rise = segRise;
    }
    ops.push(op(Ops.ShowTextAdjusted, seg.operand));
    if (s === segments.length - 1 && line.actualText[openRun]) ops.push(endMarkedContent());
  });
  return ops;
}

/** Draws a prepared item at the baselines the standard text path uses, in the
 * item's colour and turned with the page. */
export function drawShapedItem(
  page: PDFPage,
  view: PageView,
  item: TextSnapshot,
  shaped: ShapedTexts,
): void {
  const lines = shaped.items.get(item);
  if (!lines) return;
  const placed = placeText(view, item, lines.length, shaped.baselines.get(item));
  const { r, g, b } = parseHexColor(item.color);
  const rad = (placed.angle * Math.PI) / 180;
  const cos = Math.round(Math.cos(rad));
  const sin = Math.round(Math.sin(rad));
  const ops: PDFOperator[] = [pushGraphicsState(), beginText(), setFillingRgbColor(r, g, b)];
  const state: TextState = { rise: 0, font: null };
  const nameOf = (faceId: string, font: EmbeddedFont) => fontName(page, faceId, font);
  lines.forEach((line, i) => {
    if (!line) return;
    const { x, y } = placed.baselines[i]!;
    ops.push(setTextMatrix(cos, sin, -sin, cos, x, y));
    // Each line names its font again, as before.
    state.font = null;
    ops.push(...lineOperators(line, shaped, placed.size, nameOf, state));
  });
  ops.push(endText(), popGraphicsState());
  page.pushOperators(...ops);
}
