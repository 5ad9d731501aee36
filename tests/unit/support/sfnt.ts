// Just enough of the sfnt and CFF formats for tests to read back what a
// subsetter wrote: the tables, the metrics, composite glyphs' parts and the
// CFF charset.

export class Sfnt {
  readonly tables = new Map<string, { offset: number; length: number }>();
  private readonly view: DataView;

  /** `index` picks a face of a collection. */
  constructor(
    readonly bytes: Uint8Array,
    index = 0,
  ) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let dir = 0;
    if (this.tag(0) === "ttcf") dir = this.view.getUint32(12 + 4 * index);
    const count = this.view.getUint16(dir + 4);
    for (let i = 0; i < count; i++) {
      const rec = dir + 12 + 16 * i;
      this.tables.set(this.tag(rec), {
        offset: this.view.getUint32(rec + 8),
        length: this.view.getUint32(rec + 12),
      });
    }
  }

  private tag(at: number): string {
    return String.fromCharCode(...this.bytes.subarray(at, at + 4));
  }

  table(tag: string): DataView {
    const t = this.tables.get(tag);
    if (!t) throw new Error(`no ${tag} table`);
    return new DataView(this.bytes.buffer, this.bytes.byteOffset + t.offset, t.length);
  }

  tableBytes(tag: string): Uint8Array {
    const t = this.tables.get(tag)!;
    return this.bytes.slice(t.offset, t.offset + t.length);
  }

  get unitsPerEm(): number {
    return this.table("head").getUint16(18);
  }

  get numGlyphs(): number {
    return this.table("maxp").getUint16(4);
  }

  get bbox(): [number, number, number, number] {
    const h = this.table("head");
    return [h.getInt16(36), h.getInt16(38), h.getInt16(40), h.getInt16(42)];
  }

  get ascentDescent(): [number, number] {
    const h = this.table("hhea");
    return [h.getInt16(4), h.getInt16(6)];
  }

  get capHeight(): number {
    if (!this.tables.has("OS/2")) return this.ascentDescent[0];
    const os2 = this.table("OS/2");
    return os2.getUint16(0) >= 2 ? os2.getInt16(88) : this.ascentDescent[0];
  }

  get italicAngle(): number {
    return this.table("post").getInt32(4) / 65536;
  }

  advance(gid: number): number {
    const count = this.table("hhea").getUint16(34);
    return this.table("hmtx").getUint16(4 * Math.min(gid, count - 1));
  }

  /** The glyph ids a TrueType composite glyph is built from (none for a simple glyph). */
  components(gid: number): number[] {
    if (!this.tables.has("glyf")) return [];
    const longLoca = this.table("head").getInt16(50) === 1;
    const loca = this.table("loca");
    const at = (i: number) => (longLoca ? loca.getUint32(4 * i) : 2 * loca.getUint16(2 * i));
    const start = at(gid);
    if (at(gid + 1) === start) return [];
    const glyf = this.table("glyf");
    if (glyf.getInt16(start) >= 0) return [];
    const parts: number[] = [];
    let p = start + 10;
    for (;;) {
      const flags = glyf.getUint16(p);
      parts.push(glyf.getUint16(p + 2));
      p += 4 + (flags & 1 ? 4 : 2);
      if (flags & 8) p += 2;
      else if (flags & 0x40) p += 4;
      else if (flags & 0x80) p += 8;
      if (!(flags & 0x20)) return parts;
    }
  }
}

function readIndex(v: DataView, at: number): { items: [number, number][]; end: number } {
  const count = v.getUint16(at);
  if (count === 0) return { items: [], end: at + 2 };
  const offSize = v.getUint8(at + 2);
  const off = (i: number) => {
    let n = 0;
    for (let b = 0; b < offSize; b++) n = n * 256 + v.getUint8(at + 3 + i * offSize + b);
    return n;
  };
  const base = at + 2 + (count + 1) * offSize;
  const items: [number, number][] = [];
  for (let i = 0; i < count; i++) items.push([base + off(i), base + off(i + 1)]);
  return { items, end: base + off(count) };
}

/** Operator (12 x as 1200 + x) → operands of a CFF DICT. */
function readDict(v: DataView, from: number, to: number): Map<number, number[]> {
  const out = new Map<number, number[]>();
  let operands: number[] = [];
  let p = from;
  while (p < to) {
    const b = v.getUint8(p);
    if (b <= 21) {
      const op = b === 12 ? 1200 + v.getUint8(p + 1) : b;
      p += b === 12 ? 2 : 1;
      out.set(op, operands);
      operands = [];
    } else if (b === 28) {
      operands.push(v.getInt16(p + 1));
      p += 3;
    } else if (b === 29) {
      operands.push(v.getInt32(p + 1));
      p += 5;
    } else if (b === 30) {
      p++;
      while (p < to) {
        const n = v.getUint8(p++);
        if ((n & 0x0f) === 0x0f || n >> 4 === 0x0f) break;
      }
      operands.push(0); // a real number: no offset the tests need is one
    } else if (b >= 32 && b <= 246) {
      operands.push(b - 139);
      p++;
    } else if (b >= 247 && b <= 250) {
      operands.push((b - 247) * 256 + v.getUint8(p + 1) + 108);
      p += 2;
    } else if (b >= 251 && b <= 254) {
      operands.push(-(b - 251) * 256 - v.getUint8(p + 1) - 108);
      p += 2;
    } else {
      p++;
    }
  }
  return out;
}

/** Whether a bare CFF table is CID-keyed, and each glyph's CID (or SID). */
export function cffCharset(cff: Uint8Array): { cidKeyed: boolean; names: number[] } {
  const v = new DataView(cff.buffer, cff.byteOffset, cff.byteLength);
  const names = readIndex(v, v.getUint8(2));
  const top = readIndex(v, names.end);
  const [from, to] = top.items[0]!;
  const dict = readDict(v, from, to);
  const nGlyphs = v.getUint16(dict.get(17)![0]!);
  const out = [0];
  const charsetAt = dict.get(15)?.[0] ?? 0;
  if (charsetAt <= 2) {
    for (let i = 1; i < nGlyphs; i++) out.push(i); // predefined: only in name-keyed fonts
  } else {
    const format = v.getUint8(charsetAt);
    let p = charsetAt + 1;
    while (out.length < nGlyphs) {
      if (format === 0) {
        out.push(v.getUint16(p));
        p += 2;
        continue;
      }
      const first = v.getUint16(p);
      const left = format === 1 ? v.getUint8(p + 2) : v.getUint16(p + 2);
      p += format === 1 ? 3 : 4;
      for (let i = 0; i <= left && out.length < nGlyphs; i++) out.push(first + i);
    }
  }
  return { cidKeyed: dict.has(1230), names: out };
}
