// read_file and write_file of 1, 10 and 50 MB through the real bridge of the
// real program (the test host under Xvfb), next to a raw-body fetch POST of the
// same bytes to the same bridge endpoint and `cp` of the same file, in the same
// run. The raw POST carries the bytes as the request body under a command name
// the host does not know: the host reads the whole body, and the call ends
// with "Command … not found", so it measures the transport alone.
//   npx vitest run --config bench/bridge/vitest.config.ts
// Sizes can be chosen with VELLORIA_BENCH_SIZES="1,10" (megabytes).
import { spawnSync } from "node:child_process";
import { randomFillSync } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { type App, desktopSkipReason, launchApp } from "../../tests/desktop/driver";

const SIZES = (process.env.VELLORIA_BENCH_SIZES ?? "1,10,50").split(",").map(Number);
const RUNS = 3;
const MB = 1 << 20;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const rate = (bytes: number, ms: number) => bytes / MB / (ms / 1000);

/** The same rolling hash as the page computes, to check bytes without moving them. */
function hash(bytes: Uint8Array): number {
  let h = 0;
  for (let i = 0; i < bytes.length; i++) h = (h * 31 + bytes[i]!) >>> 0;
  return h;
}
const PAGE_HASH = `let h = 0; for (let i = 0; i < u8.length; i++) h = (h * 31 + u8[i]) >>> 0;`;

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`bridge benchmark skipped: ${skip}`);

let app: App;
let dir: string;
beforeAll(async () => {
  if (skip) return;
  dir = mkdtempSync(join(tmpdir(), "velloria-bridge-bench-"));
  app = await launchApp({ testHost: true });
});
afterAll(async () => {
  await app?.dispose();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** read_file in the page; keeps the bytes in the page for the next steps. */
async function readInPage(path: string) {
  return app.eval<{ ms: number; length: number; hash: number }>(
    `const t0 = performance.now();
     const buffer = await window.__velloriaShell.invoke("read_file", { path: ${JSON.stringify(path)} });
     const ms = performance.now() - t0;
     const u8 = new Uint8Array(buffer);
     globalThis.__benchBytes = u8;
     ${PAGE_HASH}
     return { ms, length: u8.length, hash: h };`,
    600_000,
  );
}

/** A page statement's expression: `body` (a page variable) posted as a raw
 * request body to the bridge endpoint under a command the host does not know. */
const rawPost = (body: string, type: string) =>
  `await fetch("/__bridge", { method: "POST", body: ${body}, cache: "no-store", ` +
  `headers: { "Velloria-Command": "bench_raw_body", "Content-Type": "${type}" } })`;

/** The same bytes as a raw request body to the bridge endpoint. */
async function rawPostInPage() {
  return app.eval<{ ms: number; status: number; text: string }>(
    `const u8 = globalThis.__benchBytes;
     const t0 = performance.now();
     const response = ${rawPost("u8", "application/octet-stream")};
     const text = await response.text();
     return { ms: performance.now() - t0, status: response.status, text };`,
    600_000,
  );
}

/** write_file as the page's save sends it: the Uint8Array itself, which the
 * bridge writes into the body as the JSON list of its bytes. */
async function writeInPage(path: string) {
  return app.eval<{ ms: number; value: unknown }>(
    `const contents = globalThis.__benchBytes;
     const t0 = performance.now();
     const value = await window.__velloriaShell.invoke("write_file", { path: ${JSON.stringify(path)}, contents });
     return { ms: performance.now() - t0, value };`,
    600_000,
  );
}

/**
 * Where write_file's time goes besides the host: the page turning the list
 * into JSON text, and the same JSON text sent as a raw body (the transport of
 * the list form alone). Neither is part of the timings above.
 */
async function listFormInPage() {
  return app.eval<{ stringifyMs: number; postMs: number; length: number; status: number }>(
    `const contents = Array.from(globalThis.__benchBytes);
     const t0 = performance.now();
     const text = JSON.stringify({ path: "/x", contents });
     const t1 = performance.now();
     const response = ${rawPost("text", "application/json")};
     await response.text();
     const t2 = performance.now();
     return { stringifyMs: t1 - t0, postMs: t2 - t1, length: text.length, status: response.status };`,
    600_000,
  );
}

function cp(from: string, to: string): number {
  const t0 = performance.now();
  const r = spawnSync("cp", [from, to]);
  const ms = performance.now() - t0;
  if (r.status !== 0) throw new Error(`cp failed: ${r.stderr}`);
  return ms;
}

it.skipIf(!!skip)("read_file and write_file against a raw POST and cp", async () => {
  const rows: string[] = [];
  const header =
    "  MB |  read_file MB/s  raw POST MB/s  write_file MB/s      cp MB/s | read/raw  write/raw" +
    " | list form alone: stringify, raw POST of its JSON";
  for (const mb of SIZES) {
    const bytes = randomFillSync(new Uint8Array(mb * MB));
    const source = join(dir, `source-${mb}.bin`);
    writeFileSync(source, bytes);
    const expected = hash(bytes);
    const t = {
      read: [] as number[],
      raw: [] as number[],
      write: [] as number[],
      cp: [] as number[],
    };
    for (let run = 0; run < RUNS; run++) {
      const read = await readInPage(source);
      expect(read).toMatchObject({ length: bytes.length, hash: expected });
      t.read.push(read.ms);

      const raw = await rawPostInPage();
      expect(raw.status).toBe(400);
      expect(raw.text).toBe(JSON.stringify("Command bench_raw_body not found"));
      t.raw.push(raw.ms);

      const target = join(dir, `written-${mb}.bin`);
      const write = await writeInPage(target);
      expect(write.value).toBeNull();
      expect(hash(readFileSync(target))).toBe(expected);
      t.write.push(write.ms);

      t.cp.push(cp(source, join(dir, `copy-${mb}.bin`)));
    }
    const listForm = await listFormInPage();
    expect(listForm.status).toBe(400);
    const [read, raw, write, copy] = [t.read, t.raw, t.write, t.cp].map(median) as [
      number,
      number,
      number,
      number,
    ];
    rows.push(
      `${String(mb).padStart(4)} | ${rate(bytes.length, read).toFixed(0).padStart(15)}` +
        ` ${rate(bytes.length, raw).toFixed(0).padStart(14)}` +
        ` ${rate(bytes.length, write).toFixed(0).padStart(16)}` +
        ` ${rate(bytes.length, copy).toFixed(0).padStart(12)}` +
        ` | ${(read / raw).toFixed(2).padStart(8)} ${(write / raw).toFixed(2).padStart(10)}` +
        ` | ${listForm.stringifyMs.toFixed(0)} ms, ${listForm.postMs.toFixed(0)} ms` +
        ` (${(listForm.length / MB).toFixed(0)} MB)`,
    );
    console.log(
      `${mb} MB: read ${t.read.map((x) => x.toFixed(0)).join("/")} ms, raw POST ` +
        `${t.raw.map((x) => x.toFixed(0)).join("/")} ms, write ${t.write.map((x) => x.toFixed(0)).join("/")} ms, ` +
        `cp ${t.cp.map((x) => x.toFixed(0)).join("/")} ms`,
    );
  }
  console.log(
    [
      `Bridge, medians of ${RUNS} runs (times are the ratio of durations; targets: read/raw <= 1.5, write/raw <= 2)`,
      header,
      ...rows,
    ].join("\n"),
  );
});
