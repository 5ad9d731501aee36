// A field's default appearance (/DA): the font resource, size and colour its
// text is drawn with. Real files carry repeated operators, stray tokens and
// missing parts; the reading keeps what it can and never fails.

export interface DefaultAppearance {
  /** The font's resource name in /DR (without "/"), or null. */
  font: string | null;
  /** 0 means "fit the box". */
  size: number;
  /** RGB, each 0–1. */
  color: [number, number, number];
}

export const DEFAULT_APPEARANCE: DefaultAppearance = { font: null, size: 0, color: [0, 0, 0] };

type Token = { name: string } | number | { op: string };

function* tokens(da: string): Generator<Token> {
  const re =
    /\/([^\s/[\]()<>{}%]*)|([+-]?(?:\d+\.?\d*|\.\d+))|\((?:\\.|[^\\)])*\)?|<[^>]*>?|([A-Za-z'"*]+)|[\s\S]/g;
  for (const m of da.matchAll(re)) {
    if (m[1] !== undefined)
      yield {
        name: m[1].replace(/#([0-9a-fA-F]{2})/g, (_, h: string) =>
          String.fromCharCode(parseInt(h, 16)),
        ),
      };
    else if (m[2] !== undefined) yield Number(m[2]);
    else if (m[3] !== undefined) yield { op: m[3] };
  }
}

const clamp = (n: number) => Math.min(1, Math.max(0, n));

function cmykToRgb(c: number, m: number, y: number, k: number): [number, number, number] {
  return [
    clamp(1 - Math.min(1, c + k)),
    clamp(1 - Math.min(1, m + k)),
    clamp(1 - Math.min(1, y + k)),
  ];
}

/** The last complete Tf and colour operator of `da` win, as a content stream
 * would leave them. */
export function parseDefaultAppearance(da: string | null | undefined): DefaultAppearance {
  const out: DefaultAppearance = { ...DEFAULT_APPEARANCE, color: [0, 0, 0] };
  if (!da) return out;
  const stack: (number | { name: string })[] = [];
  const numbers = (n: number): number[] | null => {
    if (stack.length < n) return null;
    const last = stack.slice(-n);
    return last.every((v) => typeof v === "number") ? (last as number[]) : null;
  };
  for (const t of tokens(da)) {
    if (typeof t === "number" || "name" in t) {
      stack.push(t);
      continue;
    }
    switch (t.op) {
      case "Tf": {
        const size = stack[stack.length - 1];
        const font = stack[stack.length - 2];
        if (typeof size === "number" && typeof font === "object") {
          out.font = font.name;
          out.size = Number.isFinite(size) && size > 0 ? size : 0;
        }
        break;
      }
      case "g": {
        const v = numbers(1);
        if (v) out.color = [clamp(v[0]!), clamp(v[0]!), clamp(v[0]!)];
        break;
      }
      case "rg": {
        const v = numbers(3);
        if (v) out.color = [clamp(v[0]!), clamp(v[1]!), clamp(v[2]!)];
        break;
      }
      case "k": {
        const v = numbers(4);
        if (v) out.color = cmykToRgb(v[0]!, v[1]!, v[2]!, v[3]!);
        break;
      }
    }
    stack.length = 0;
  }
  return out;
}

/** The family and style the host is asked for to draw a field whose /DA
 * names `font` (a resource name, or the /BaseFont it stands for). */
export interface FaceRequest {
  family: string;
  bold: boolean;
  italic: boolean;
}

const FAMILIES: [RegExp, string][] = [
  [/^(helv|hebo|helvetica|arial|helveticaneue|myriad|liberationsans|nimbussans)/i, "Helvetica"],
  [/^(cour|courier|liberationmono|nimbusmono)/i, "Courier"],
  [/^(tiro|times|liberationserif|nimbusroman)/i, "Times"],
  [/^(kozmin|msmincho|hiraminpro|ipamincho)/i, "Noto Serif CJK JP"],
  [/^(kozgo|msgothic|hirakakupro|ipagothic)/i, "Noto Sans CJK JP"],
];

/** The face to ask for: the family the name belongs to (a subset tag, an
 * ",Bold"-style suffix and a style part dropped), Helvetica when the name
 * says nothing known. */
export function faceRequest(font: string | null): FaceRequest {
  const raw = (font ?? "").replace(/^[A-Z]{6}\+/, "");
  const bold = /bold|(^|[-,])bd\b|^hebo$|black|heavy|semibold/i.test(raw) || /-Bd/.test(raw);
  const italic = /italic|oblique|(^|[-,])it\b/i.test(raw);
  const compact = raw.replace(/[\s_-]/g, "");
  const known = FAMILIES.find(([re]) => re.test(compact));
  return { family: known ? known[1] : "Helvetica", bold, italic };
}
