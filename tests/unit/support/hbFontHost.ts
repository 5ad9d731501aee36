// A stand-in for the host's font commands built on HarfBuzz's command-line
// tools and real installed faces, so the writer can be tried on real fonts
// under Node. Fallback and bidi are simplified: the faces are given in
// fallback order by the test, and a line's direction runs are its stretches of
// Hebrew/Arabic letters (with the spaces between them) and the rest; digits
// stay left to right.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import type {
  FaceInfo,
  FaceList,
  FaceSubset,
  FontHost,
  ShapedLine,
  ShapedRun,
} from "../../../page/src/core/fontHost";
import { Sfnt, cffCharset } from "./sfnt";

export function hasTool(name: string): boolean {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

export interface FaceFile {
  file: string;
  index: number;
  family: string;
}

/** fontconfig's best face for a pattern, or null when it is not the family asked for. */
export function findFace(pattern: string, family: string): FaceFile | null {
  try {
    const out = execFileSync("fc-match", [pattern, "--format", "%{file}\t%{index}\t%{family}"], {
      encoding: "utf8",
    });
    const [file, index, families] = out.split("\t");
    if (!file || !families?.split(",").includes(family)) return null;
    return { file, index: Number(index), family };
  } catch {
    return null;
  }
}

function charset(face: FaceFile): (cp: number) => boolean {
  const text = execFileSync(
    "fc-query",
    ["-i", String(face.index), "--format", "%{charset}", face.file],
    { encoding: "utf8" },
  );
  const ranges = text
    .trim()
    .split(/\s+/)
    .map((r) => r.split("-").map((h) => parseInt(h, 16)))
    .map(([a, b]) => [a!, b ?? a!] as const);
  return (cp) => ranges.some(([a, b]) => cp >= a && cp <= b);
}

const RTL = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/u;
const JOINS_CLUSTER = /[\p{M}\u200c\u200d\ufe00-\ufe0f]/u;
const LETTER = /\p{L}/u;

interface Face extends FaceFile {
  info: FaceInfo;
  covers: (cp: number) => boolean;
  sfnt: Sfnt;
}

interface Cluster {
  start: number;
  end: number;
  text: string;
  face: number;
  rtl: boolean;
}

export class HbFontHost implements FontHost {
  private readonly faceList: Face[];
  readonly subsets: string[] = [];

  /** `faces` in fallback order; the first is the item's own family. */
  constructor(faces: FaceFile[]) {
    this.faceList = faces.map((f, i) => {
      const sfnt = new Sfnt(readFileSync(f.file), f.index);
      return {
        ...f,
        sfnt,
        covers: charset(f),
        info: {
          id: `f${i}`,
          family: f.family,
          style: "Regular",
          postscriptName: f.family.replace(/\s/g, "") + "-Regular",
          format: sfnt.tables.has("glyf") ? "truetype" : "cff",
          unitsPerEm: sfnt.unitsPerEm,
          color: false,
          ascent: sfnt.ascentDescent[0],
          descent: sfnt.ascentDescent[1],
        },
      };
    });
  }

  async faces({ text }: { family: string; text: string }): Promise<FaceList> {
    const used = new Set([0]);
    const missing: number[] = [];
    for (const ch of text) {
      const cp = ch.codePointAt(0)!;
      if (cp < 0x20) continue;
      const i = this.faceList.findIndex((f) => f.covers(cp));
      if (i < 0) missing.push(cp);
      else used.add(i);
    }
    return {
      faces: [...used].sort((a, b) => a - b).map((i) => this.faceList[i]!.info),
      missing,
    };
  }

  private face(id: string): Face {
    const face = this.faceList.find((f) => f.info.id === id);
    if (!face) throw new Error(`Unknown font face: ${id}`);
    return face;
  }

  private clusters(text: string, faces: Face[]): Cluster[] {
    const out: Cluster[] = [];
    for (const ch of text) {
      const last = out[out.length - 1];
      if (last && JOINS_CLUSTER.test(ch)) {
        last.end += ch.length;
        last.text += ch;
        continue;
      }
      const start = last ? last.end : 0;
      out.push({ start, end: start + ch.length, text: ch, face: 0, rtl: RTL.test(ch) });
    }
    for (const c of out) {
      const cps = [...c.text].map((ch) => ch.codePointAt(0)!);
      let i = faces.findIndex((f) => cps.every((cp) => f.covers(cp)));
      if (i < 0)
        i = Math.max(
          0,
          faces.findIndex((f) => f.covers(cps[0]!)),
        );
      c.face = i;
    }
    // Spaces and punctuation between right-to-left letters go with them.
    out.forEach((c, i) => {
      if (c.rtl || LETTER.test(c.text) || /\d/.test(c.text)) return;
      const before = out
        .slice(0, i)
        .reverse()
        .find((x) => LETTER.test(x.text) || /\d/.test(x.text));
      const after = out.slice(i + 1).find((x) => LETTER.test(x.text) || /\d/.test(x.text));
      if (before?.rtl && after?.rtl) {
        c.rtl = true;
        c.face = before.face;
      }
    });
    return out;
  }

  async shape({
    text,
    faces: ids,
  }: {
    text: string;
    faces: string[];
    direction: "ltr" | "rtl" | "auto";
  }): Promise<ShapedLine> {
    const faces = ids.map((id) => this.face(id));
    const clusters = this.clusters(text, faces);
    const firstStrong = clusters.find((c) => LETTER.test(c.text));
    const direction = firstStrong?.rtl ? "rtl" : "ltr";
    const missing = clusters
      .flatMap((c) => [...c.text])
      .map((ch) => ch.codePointAt(0)!)
      .filter((cp) => cp >= 0x20 && !faces.some((f) => f.covers(cp)));
    const runs: ShapedRun[] = [];
    for (const c of clusters) {
      const last = runs[runs.length - 1];
      if (last && last.face === faces[c.face]!.info.id && last.rtl === c.rtl) last.end = c.end;
      else
        runs.push({
          face: faces[c.face]!.info.id,
          rtl: c.rtl,
          start: c.start,
          end: c.end,
          glyphs: [],
        });
    }
    for (const run of runs) run.glyphs = this.shapeRun(text, run);
    if (direction === "rtl") runs.reverse();
    return { direction, runs, missing };
  }

  private shapeRun(line: string, run: ShapedRun) {
    const face = this.face(run.face);
    const text = line.slice(run.start, run.end);
    const out = execFileSync(
      "hb-shape",
      [
        `--font-file=${face.file}`,
        `--face-index=${face.index}`,
        `--direction=${run.rtl ? "rtl" : "ltr"}`,
        "--output-format=json",
        "--no-glyph-names",
        `--text-before=${line.slice(0, run.start)}`,
        `--text-after=${line.slice(run.end)}`,
        `--text=${text}`,
      ],
      { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] },
    );
    // hb-shape counts clusters in code points; the contract in UTF-16 units.
    const utf16At: number[] = [];
    let offset = 0;
    for (const ch of text) {
      utf16At.push(offset);
      offset += ch.length;
    }
    const glyphs = JSON.parse(out) as {
      g: number;
      cl: number;
      ax: number;
      ay: number;
      dx: number;
      dy: number;
    }[];
    return glyphs.map((g) => ({
      gid: g.g,
      cluster: run.start + (utf16At[g.cl] ?? offset),
      ax: g.ax,
      ay: g.ay,
      dx: g.dx,
      dy: g.dy,
    }));
  }

  async subset({ face: id, glyphs }: { face: string; glyphs: number[] }): Promise<FaceSubset> {
    const face = this.face(id);
    const dir = mkdtempSync(join(tmpdir(), "velloria-subset-"));
    try {
      const path = join(dir, "subset");
      execFileSync(
        "hb-subset",
        [
          `--font-file=${face.file}`,
          `--face-index=${face.index}`,
          `--gids=${glyphs.join(",")}`,
          "--drop-tables+=GSUB,GPOS,GDEF,BASE,JSTF,MATH,COLR,CPAL",
          "--no-hinting",
          "--notdef-outline",
          `--output-file=${path}`,
        ],
        { stdio: ["ignore", "pipe", "pipe"] },
      );
      const sub = new Sfnt(readFileSync(path));
      // The subset keeps the glyphs asked for, .notdef and the parts of
      // composite glyphs, renumbered in their original order.
      const kept = new Set([0, ...glyphs]);
      const todo = [...kept];
      while (todo.length) {
        for (const part of face.sfnt.components(todo.pop()!)) {
          if (!kept.has(part)) {
            kept.add(part);
            todo.push(part);
          }
        }
      }
      const order = [...kept].sort((a, b) => a - b);
      if (order.length !== sub.numGlyphs) {
        throw new Error(
          `hb-subset kept ${sub.numGlyphs} glyphs of ${face.family}, expected ${order.length} (${glyphs.join(",")})`,
        );
      }
      const cff = !sub.tables.has("glyf");
      const program = cff ? sub.tableBytes("CFF ") : sub.bytes;
      const charsetInfo = cff ? cffCharset(program) : null;
      const codeOfNew = (n: number) => (charsetInfo?.cidKeyed ? charsetInfo.names[n]! : n);
      const upem = sub.unitsPerEm;
      const em = (v: number) => Math.round((v * 1000000) / upem) / 1000;
      const codes: [number, number][] = glyphs.map((gid) => [gid, codeOfNew(order.indexOf(gid))]);
      const widths: [number, number][] = order.map((_, n) => [codeOfNew(n), em(sub.advance(n))]);
      const [ascent, descent] = sub.ascentDescent;
      this.subsets.push(id);
      return {
        format: cff ? "cff" : "truetype",
        flateProgram: deflateSync(program).toString("base64"),
        programLength: program.length,
        cidKeyed: charsetInfo?.cidKeyed ?? false,
        codes,
        widths,
        postscriptName: face.info.postscriptName,
        unitsPerEm: upem,
        ascent: em(ascent),
        descent: em(descent),
        capHeight: em(sub.capHeight),
        bbox: sub.bbox.map(em) as [number, number, number, number],
        italicAngle: sub.italicAngle,
        flags: 4,
      };
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }
}
