// Which reader a picture's bytes need. The picker's media type comes from the
// file's name, so a JPEG saved under a ".png" name arrives as "image/png"; the
// web view looks at the bytes and shows it all the same. The document writer
// must read it the way it was shown, so the bytes' own signature decides, and
// the media type only where the bytes carry neither signature.

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const JPEG_SIGNATURE = [0xff, 0xd8, 0xff];

const startsWith = (bytes: Uint8Array, sig: number[]) =>
  bytes.length >= sig.length && sig.every((b, i) => bytes[i] === b);

/** "png" or "jpeg" by the bytes' signature; by `declaredPng` when they have none. */
export function pictureFormat(bytes: Uint8Array, declaredPng: boolean): "png" | "jpeg" {
  if (startsWith(bytes, PNG_SIGNATURE)) return "png";
  if (startsWith(bytes, JPEG_SIGNATURE)) return "jpeg";
  return declaredPng ? "png" : "jpeg";
}
