// What the host's pdf_edit_record answers for a document, read here with
// qpdf's JSON, for the tests that reopen a completed copy without the host.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

type Json = Record<string, unknown>;
interface Entry {
  value?: Json;
  stream?: { dict: Json; data?: string };
}

function objectsOf(bytes: Uint8Array): Record<string, Entry> {
  const dir = mkdtempSync(join(tmpdir(), "velloria-record-"));
  try {
    const file = join(dir, "in.pdf");
    writeFileSync(file, bytes);
    const out = execFileSync(
      "qpdf",
      [
        "--json=2",
        "--json-key=qpdf",
        "--json-stream-data=inline",
        "--decode-level=generalized",
        file,
      ],
      { encoding: "utf8", maxBuffer: 512 * 1024 * 1024 },
    );
    return (JSON.parse(out) as { qpdf: [unknown, Record<string, Entry>] }).qpdf[1];
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The record a copy carries (the JSON and each picture's bytes); null without one. */
export function readRecord(bytes: Uint8Array): { record: Json; pictures: Buffer[] } | null {
  // Most documents are not copies Velloria completed: spare them qpdf's JSON.
  if (!Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length).includes("/Velloria")) return null;
  const objects = objectsOf(bytes);
  const resolve = (v: unknown): unknown =>
    typeof v === "string" && / R$/.test(v) ? (objects[`obj:${v}`] ?? null) : v;
  const dictOf = (v: unknown): Json | null => {
    const r = resolve(v) as Entry | Json | null;
    if (!r) return null;
    return ("value" in r ? (r as Entry).value : r) as Json | null;
  };
  const data = (v: unknown): Buffer | null => {
    const entry = resolve(v) as Entry | null;
    return entry?.stream?.data !== undefined ? Buffer.from(entry.stream.data, "base64") : null;
  };
  const root = dictOf(objects.trailer!.value!["/Root"]);
  const place = dictOf(dictOf(dictOf(root?.["/PieceInfo"])?.["/Velloria"])?.["/Private"]);
  const text = place && data(place["/Record"]);
  if (!place || !text) return null;
  const pictures = ((resolve(place["/Pictures"]) as unknown[] | null) ?? []).map((p) => data(p)!);
  return { record: JSON.parse(text.toString("utf8")) as Json, pictures };
}

/** pdf_edit_record's answer for `bytes`: null for a document without a record. */
export function editRecordAnswer(bytes: Uint8Array): { matches: boolean; answer: Buffer } | null {
  const found = readRecord(bytes);
  if (!found) return null;
  const original = found.record.original as { length: number; sha256: string };
  const matches =
    original.length < bytes.length &&
    createHash("sha256").update(bytes.subarray(0, original.length)).digest("hex") ===
      original.sha256;
  const head = JSON.stringify({
    matches,
    record: JSON.stringify(found.record),
    pictures: found.pictures.map((p) => p.length),
  });
  return { matches, answer: Buffer.concat([Buffer.from(`${head}\n`), ...found.pictures]) };
}
