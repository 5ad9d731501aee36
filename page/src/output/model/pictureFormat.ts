// Which reader a picture's bytes need. The picker's media type comes from the
// file's name, so a JPEG saved under a ".png" name arrives as "image/png"; the
// web view looks at the bytes and shows it all the same. The document writer
// must read it the way it was shown, so the bytes' own signature decides, and
// the media type only where the bytes carry neither signature.
import { pictureKindOf } from "../../core/pictureKind";

/** "png" or "jpeg" by the bytes' signature; by `declaredPng` when they have none. */
export function pictureFormat(bytes: Uint8Array, declaredPng: boolean): "png" | "jpeg" {
  const kind = pictureKindOf(bytes);
  if (kind === "png" || kind === "jpeg") return kind;
  return declaredPng ? "png" : "jpeg";
}
