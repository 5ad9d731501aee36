// What a chosen picture file really holds, read from its bytes (a picture saved
// from a web page often carries another format's name), and how many pixels the
// saved copy needs. Pure: no DOM, no libraries.

/** Formats the writer embeds as they are. */
export type EmbeddedFormat = "png" | "jpeg";
/** Every format the bytes may announce; "other" is anything else, which the
 * web view may still be able to show. */
export type PictureKind = EmbeddedFormat | "gif" | "webp" | "bmp" | "other";

/** The formats a user is told work, in the order the notice lists them. */
export const PLACEABLE_FORMATS = "PNG, JPEG, GIF, WebP, BMP";

const ascii = (bytes: Uint8Array, at: number, text: string) =>
  bytes.length >= at + text.length &&
  Array.from(text).every((ch, i) => bytes[at + i] === ch.charCodeAt(0));

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

function hasPngSignature(bytes: Uint8Array): boolean {
  return bytes.length >= 8 && PNG_SIGNATURE.every((b, i) => bytes[i] === b);
}

/** The format the bytes' own signature names. */
export function pictureKindOf(bytes: Uint8Array): PictureKind {
  if (hasPngSignature(bytes)) return "png";
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) {
    return "jpeg";
  }
  if (ascii(bytes, 0, "GIF87a") || ascii(bytes, 0, "GIF89a")) return "gif";
  if (ascii(bytes, 0, "RIFF") && ascii(bytes, 8, "WEBP")) return "webp";
  if (ascii(bytes, 0, "BM") && bytes.length >= 26) return "bmp";
  return "other";
}

const u32be = (b: Uint8Array, at: number) =>
  ((b[at]! << 24) | (b[at + 1]! << 16) | (b[at + 2]! << 8) | b[at + 3]!) >>> 0;

/** Whether a PNG's chunks are all there, from the header to the end chunk, with
 * image data in between. A cut-off PNG may still be shown in part by the web
 * view, but the document writer needs the whole image data stream. */
export function pngIsComplete(bytes: Uint8Array): boolean {
  if (!hasPngSignature(bytes)) return false;
  let at = 8;
  let first = true;
  let sawData = false;
  while (at + 12 <= bytes.length) {
    const length = u32be(bytes, at);
    const end = at + 12 + length;
    if (end > bytes.length) return false;
    const type = String.fromCharCode(
      bytes[at + 4]!,
      bytes[at + 5]!,
      bytes[at + 6]!,
      bytes[at + 7]!,
    );
    if (first && type !== "IHDR") return false;
    first = false;
    if (type === "IDAT") sawData = true;
    if (type === "IEND") return sawData;
    at = end;
  }
  return false;
}

/** How many frames a GIF holds (image descriptors), walking its blocks; 0 when
 * the bytes are no GIF or end before the first frame. */
export function gifFrameCount(bytes: Uint8Array): number {
  if (!ascii(bytes, 0, "GIF87a") && !ascii(bytes, 0, "GIF89a")) return 0;
  if (bytes.length < 13) return 0;
  const colourTableSize = (flags: number) => (flags & 0x80 ? 3 * (1 << ((flags & 7) + 1)) : 0);
  let at = 13 + colourTableSize(bytes[10]!);
  // Data sub-blocks: a length byte, that many bytes, until a zero length.
  const skipSubBlocks = (from: number): number => {
    let p = from;
    while (p < bytes.length && bytes[p] !== 0) p += bytes[p]! + 1;
    return p + 1;
  };
  let frames = 0;
  while (at < bytes.length) {
    const introducer = bytes[at]!;
    if (introducer === 0x3b) break; // trailer
    if (introducer === 0x21) {
      at = skipSubBlocks(at + 2); // extension: label, then sub-blocks
    } else if (introducer === 0x2c) {
      if (at + 10 > bytes.length) break;
      frames++;
      at += 10 + colourTableSize(bytes[at + 9]!);
      at = skipSubBlocks(at + 1); // LZW minimum code size, then the data
    } else {
      break; // not a block a GIF may hold: stop counting
    }
  }
  return frames;
}

/** The resolution the saved copy keeps, in pixels per inch. */
export const SAVE_PPI = 300;
/** A picture is reduced only when it carries more than this many times the
 * pixels the saved resolution needs: below that the saving is small and the
 * picture goes in untouched. */
export const REDUCE_ABOVE = 1.5;

export interface PixelSize {
  width: number;
  height: number;
}

/** The pixel size to embed a picture of `natural` pixels at, shown `widthIn` ×
 * `heightIn` inches on the saved page, or null when it goes in as it is. Never
 * more pixels than the picture has; the aspect of the picture is kept. */
export function reducedPixelSize(
  natural: PixelSize,
  widthIn: number,
  heightIn: number,
): PixelSize | null {
  const { width, height } = natural;
  if (!(width > 0 && height > 0 && widthIn > 0 && heightIn > 0)) return null;
  const neededWidth = widthIn * SAVE_PPI;
  const neededHeight = heightIn * SAVE_PPI;
  if (width * height <= REDUCE_ABOVE * neededWidth * neededHeight) return null;
  // One scale for both sides keeps the picture's own aspect, whatever box it
  // is shown in; the side that needs more pixels decides.
  const scale = Math.min(1, Math.max(neededWidth / width, neededHeight / height));
  const reduced = {
    width: Math.max(1, Math.ceil(width * scale)),
    height: Math.max(1, Math.ceil(height * scale)),
  };
  return reduced.width * reduced.height < width * height ? reduced : null;
}

/** The pixel size a PNG's header or a JPEG's frame header gives, as stored
 * (before any EXIF turn), or null for other formats and malformed headers.
 * Lets a large picture be decoded straight to the size it is used at. */
export function storedPixelSize(bytes: Uint8Array): PixelSize | null {
  const size = (width: number, height: number) =>
    width > 0 && height > 0 ? { width, height } : null;
  const kind = pictureKindOf(bytes);
  if (kind === "png") {
    const ihdr = bytes.length >= 24 && ascii(bytes, 12, "IHDR");
    return ihdr ? size(u32be(bytes, 16), u32be(bytes, 20)) : null;
  }
  if (kind !== "jpeg") return null;
  let at = 2;
  while (at + 4 <= bytes.length) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1]!;
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2; // no length
      continue;
    }
    if (marker === 0xda || marker === 0xd9) return null; // the data began: no frame header
    const length = (bytes[at + 2]! << 8) | bytes[at + 3]!;
    if (length < 2) return null;
    // Start of frame: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      if (at + 9 > bytes.length) return null;
      return size((bytes[at + 7]! << 8) | bytes[at + 8]!, (bytes[at + 5]! << 8) | bytes[at + 6]!);
    }
    at += 2 + length;
  }
  return null;
}
