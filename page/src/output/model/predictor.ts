// Undoing a stream's predictor (ISO 32000-1 §7.4.4.4): cross-reference and
// object streams are often written with PNG prediction over their rows, which
// pdf-lib's decoder leaves in place (its own load never reads them by it).

/** A predictor's parameters, as a stream's /DecodeParms give them. */
export interface PredictorParms {
  predictor: number;
  colors: number;
  bitsPerComponent: number;
  columns: number;
}

/** `data` (already inflated) with its predictor undone; unchanged for
 * predictor 1 or none. Throws for a kind or a depth it does not know. */
export function unpredict(data: Uint8Array, parms: PredictorParms): Uint8Array {
  const { predictor, colors, bitsPerComponent, columns } = parms;
  if (predictor <= 1) return data;
  const bytesPerPixel = Math.max(1, Math.ceil((colors * bitsPerComponent) / 8));
  const rowLength = Math.ceil((columns * colors * bitsPerComponent) / 8);
  if (predictor === 2) {
    if (bitsPerComponent !== 8) throw new Error("TIFF prediction other than 8 bits per component");
    const out = data.slice();
    for (let row = 0; row + rowLength <= out.length; row += rowLength) {
      for (let i = bytesPerPixel; i < rowLength; i++) {
        out[row + i] = (out[row + i]! + out[row + i - bytesPerPixel]!) & 0xff;
      }
    }
    return out;
  }
  if (predictor < 10) throw new Error(`unknown predictor ${predictor}`);
  // PNG: each row starts with its own filter's byte.
  const rows = Math.floor(data.length / (rowLength + 1));
  const out = new Uint8Array(rows * rowLength);
  for (let r = 0; r < rows; r++) {
    const filter = data[r * (rowLength + 1)]!;
    const input = r * (rowLength + 1) + 1;
    const at = r * rowLength;
    for (let i = 0; i < rowLength; i++) {
      const raw = data[input + i]!;
      const left = i >= bytesPerPixel ? out[at + i - bytesPerPixel]! : 0;
      const up = r > 0 ? out[at - rowLength + i]! : 0;
      const upLeft = r > 0 && i >= bytesPerPixel ? out[at - rowLength + i - bytesPerPixel]! : 0;
      let value: number;
      switch (filter) {
        case 0:
          value = raw;
          break;
        case 1:
          value = raw + left;
          break;
        case 2:
          value = raw + up;
          break;
        case 3:
          value = raw + ((left + up) >> 1);
          break;
        case 4: {
          const p = left + up - upLeft;
          const pa = Math.abs(p - left);
          const pb = Math.abs(p - up);
          const pc = Math.abs(p - upLeft);
          value = raw + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft);
          break;
        }
        default:
          throw new Error(`unknown PNG row filter ${filter}`);
      }
      out[at + i] = value & 0xff;
    }
  }
  return out;
}
