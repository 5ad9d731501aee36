// What each corpus file must come to in the real program. Derived from what
// pdf.js 6.1.200 and pdf-lib 1.17.1 do with each file on their own (the
// corpus's MANIFEST columns), and from qpdf's verdict on the source: a saved
// file may carry qpdf warnings (exit 3) only where the source already had them.

import { OPEN_FAILED } from "../support/notices";

const { invalid: INVALID, empty: EMPTY } = OPEN_FAILED;
/** The opening stops at the password prompt (the sweep answers it with Cancel). */
export const ASKS_PASSWORD = "asks for a password";
const PASSWORD = ASKS_PASSWORD;

export interface Expected {
  /** "ok", or the exact notice the opening must end with. */
  open: "ok" | string;
  /** "ok" (saved, valid, items found), or the exact notice of the failed save. */
  save?: "ok" | string;
  /** qpdf --check on the source gives warnings (exit 3): the saved file may too. */
  qpdfWarnings?: boolean;
  /** The picture rows: the file is the picture put on a small generated document. */
  picture?: boolean;
}

export const EXPECTED: Record<string, Expected> = {
  "boxes_crop_trim_rotate_negorigin.pdf": { open: "ok", save: "ok" },
  "cjk_japanese_vertical.pdf": { open: "ok", save: "ok", qpdfWarnings: true },
  "cyrillic_russian_gost_drawing.pdf": { open: "ok", save: "ok", qpdfWarnings: true },
  "damaged_garbage_oops.pdf": { open: INVALID },
  "damaged_invalid_root_ref_incremental.pdf": { open: "ok", save: "ok", qpdfWarnings: true },
  "damaged_no_xref_no_trailer.pdf": { open: INVALID },
  "damaged_truncated_60pct_us_constitution.pdf": { open: INVALID },
  // pdf-lib cannot parse it; the host's repaired copy saves.
  "damaged_truncated_90pct_linearized_geotopo.pdf": { open: "ok", save: "ok" },
  // pdf.js loads it, but page 1 cannot be drawn: the opening fails on it.
  "damaged_xref_offset_wrong.pdf": {
    open: OPEN_FAILED.badXref5R,
  },
  "damaged_zero_bytes.pdf": { open: EMPTY },
  "encrypted_aes256_empty_userpw.pdf": { open: "ok", save: "ok" },
  "encrypted_aes256_userpw_view.pdf": { open: PASSWORD },
  "encrypted_rc4_userpw_openpassword.pdf": { open: PASSWORD },
  "form_irs_f1040_2010_prefilled.pdf": { open: "ok", save: "ok" },
  "form_libreoffice_needappearances.pdf": { open: "ok", save: "ok" },
  "form_lux_160F-2019_mediabox_offset.pdf": { open: "ok", save: "ok" },
  "form_sample_filled_with_sigfield.pdf": { open: "ok", save: "ok" },
  "hybrid_xref_table_plus_xrefstm.pdf": { open: "ok", save: "ok" },
  "large_206p_linearized_objstm_irs_i1040.pdf": { open: "ok", save: "ok", qpdfWarnings: true },
  "mediabox_offset_mixed_sizes.pdf": { open: "ok", save: "ok" },
  "mixed_sizes_landscape.pdf": { open: "ok", save: "ok" },
  "rotate_inherited_from_pages.pdf": { open: "ok", save: "ok" },
  "rotated_90_180_270_arabic.pdf": { open: "ok", save: "ok" },
  "signed_encrypted_aes128_empty_userpw_acrobat_sign.pdf": { open: "ok", save: "ok" },
  "signed_pkcs7_valid.pdf": { open: "ok", save: "ok", qpdfWarnings: true },
  "tracemonkey.pdf": { open: "ok", save: "ok" },
  "type3_pdftex_bitmap_fonts.pdf": { open: "ok", save: "ok", qpdfWarnings: true },
  "userunit_72_tiny_mediabox.pdf": { open: "ok", save: "ok" },
  "userunit_rotate_16pages.pdf": { open: "ok", save: "ok" },

  "jpeg_baseline_rgb.jpg": { open: "ok", save: "ok", picture: true },
  "jpeg_cmyk_adobe.jpg": { open: "ok", save: "ok", picture: true },
  "jpeg_disguised_as.png": { open: "ok", save: "ok", picture: true },
  "jpeg_exif_orientation_6.jpg": { open: "ok", save: "ok", picture: true },
  "jpeg_grayscale.jpg": { open: "ok", save: "ok", picture: true },
  "jpeg_progressive.jpg": { open: "ok", save: "ok", picture: true },
  "png_interlaced_rgba.png": { open: "ok", save: "ok", picture: true },
  "png_palette_trns.png": { open: "ok", save: "ok", picture: true },
  "png_rgba16_alpha_16bit.png": { open: "ok", save: "ok", picture: true },
  "png_rgba8_alpha.png": { open: "ok", save: "ok", picture: true },
};

/** The short form run by `make test`: one of each kind of trouble. */
export const SHORT = [
  "encrypted_rc4_userpw_openpassword.pdf", // needs a password
  "encrypted_aes256_empty_userpw.pdf", // opens; forbids changes (asks), saved encrypted
  "damaged_truncated_90pct_linearized_geotopo.pdf", // pdf.js shows it, saved from the repaired copy
  "damaged_zero_bytes.pdf", // empty
  "rotated_90_180_270_arabic.pdf", // turned pages
  "large_206p_linearized_objstm_irs_i1040.pdf", // large
  "jpeg_disguised_as.png", // a JPEG under a PNG name
];
