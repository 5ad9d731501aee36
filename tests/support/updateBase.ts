// What the host's pdf_inspect tells the page of a document it can continue
// with an incremental update, read here with qpdf's JSON and the file's last
// `startxref`, for the tests that compose updates without the host.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { UpdateBase } from "../../page/src/output/model/updateSection";

interface QpdfJson {
  qpdf: [{ maxobjectid: number }, Record<string, { value: Record<string, unknown> }>];
}

function qpdfJson(bytes: Uint8Array): QpdfJson {
  const dir = mkdtempSync(join(tmpdir(), "velloria-base-"));
  try {
    const file = join(dir, "in.pdf");
    writeFileSync(file, bytes);
    const out = execFileSync("qpdf", ["--json=2", "--json-key=qpdf", file], {
      encoding: "utf8",
      maxBuffer: 512 * 1024 * 1024,
    });
    return JSON.parse(out) as QpdfJson;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The offset the last `startxref` names. */
export function lastStartxref(bytes: Uint8Array): number {
  const tail = Buffer.from(bytes.subarray(Math.max(0, bytes.length - 2048))).toString("latin1");
  const m = /startxref\s+(\d+)\s*(?:%%EOF)?\s*$/.exec(tail.slice(tail.lastIndexOf("startxref")));
  if (!m) throw new Error("no startxref");
  return Number(m[1]);
}

/** The newest cross-reference section is a stream. */
export function newestIsStream(bytes: Uint8Array): boolean {
  const at = lastStartxref(bytes);
  const head = Buffer.from(bytes.subarray(at, at + 20))
    .toString("latin1")
    .trimStart();
  return !head.startsWith("xref");
}

export function updateBaseOf(bytes: Uint8Array): UpdateBase {
  const [header, objects] = qpdfJson(bytes).qpdf;
  const trailer = objects.trailer!.value;
  const id = trailer["/ID"] as string[] | undefined;
  const info = trailer["/Info"];
  return {
    length: bytes.length,
    prev: lastStartxref(bytes),
    xrefStream: newestIsStream(bytes),
    nextObject: Math.max(Number(trailer["/Size"]), header.maxobjectid + 1),
    root: String(trailer["/Root"]),
    info: typeof info === "string" ? info : "",
    id0: id ? id[0]!.replace(/^b:/, "") : "",
    // As the host gives it: the hash it took when it read the document.
    sha256: createHash("sha256").update(bytes).digest("hex"),
  };
}
