// Shared helpers for the page tests: the built page served on loopback, Debian's
// Chromium driven by playwright-core, and a test double of the host bridge.
import { createHash } from "node:crypto";
import { readFileSync, existsSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import type { FontHost } from "../../page/src/core/fontHost";
import { editRecordAnswer, readRecord } from "../support/editRecord";

/** The built page; VELLORIA_PAGE_DIST points the tests at another build. */
export const DIST = process.env.VELLORIA_PAGE_DIST ?? resolve(__dirname, "../../build/page-dist");
export const CORPUS = resolve(__dirname, "../../../shared/corpus");
export const hasCorpus = existsSync(join(CORPUS, "MANIFEST.tsv"));

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
};

/** The Content-Security-Policy the host sends with every page asset: the
 * directives of src/shell/content-security-policy.txt (one a line, "#" lines
 * are notes) joined as the host joins them. */
export function contentPolicyHeader(): string {
  const source = readFileSync(
    resolve(__dirname, "../../src/shell/content-security-policy.txt"),
    "utf8",
  );
  return source
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "" && !line.startsWith("#"))
    .join("; ");
}

/** Serves the built page like the host does: unknown paths get the entry
 * document, and every answer carries the host's content policy. */
export async function serveDist(): Promise<{ url: string; server: Server }> {
  if (!existsSync(join(DIST, "index.html"))) {
    throw new Error(`No built page in ${DIST}: run "make page" first`);
  }
  const policy = contentPolicyHeader();
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    let file = normalize(join(DIST, path));
    if (!file.startsWith(DIST) || !existsSync(file) || statSync(file).isDirectory()) {
      file = join(DIST, "index.html");
    }
    res.setHeader("Content-Type", TYPES[extname(file)] ?? "application/octet-stream");
    res.setHeader("Content-Security-Policy", policy);
    res.end(readFileSync(file));
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}/`, server };
}

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export interface HostCall {
  command: string;
  args: Record<string, unknown>;
  /** The raw body of a call that sends one. */
  body?: Uint8Array;
}

/** A recovery journal the page wrote through the double. */
export interface JournalEntry {
  size: number;
  sha256: string;
  body: Uint8Array;
  pictures: Map<string, Uint8Array>;
}

/** A kept signature as signature_list answers it. */
export interface KeptSignatureEntry {
  id: string;
  kind: string;
  name: string;
  way: string;
  createdAt: number;
  data: unknown;
}

/** What a call to the double answers: a result, or a rejection with a text. */
export type DoubleAnswer =
  { ok: true; value: unknown } | { ok: true; bytes: Uint8Array } | { ok: false; error: string };

/** The host as the page sees it, in memory: files, dialog answers, a call log. */
export class HostDouble {
  files = new Map<string, Uint8Array>();
  calls: HostCall[] = [];
  /** Answers of the open and save dialogs, taken in order; null means cancel. */
  openAnswers: unknown[] = [];
  saveAnswers: unknown[] = [];
  /** Button indexes the native questions answer, taken in order. Without one,
   * a question about unsaved work is answered "… Without Saving" (the tests
   * that reopen a document after changing it expect the change to go), the
   * question about a form's fields "Keep the form fillable" (a save as it was
   * before the question existed), and any other question with its cancel button. */
  askAnswers: number[] = [];
  /** What `take_hand_over` answers: the file the host was started with. */
  handOver: { path: string; others: string[] } | null = null;
  /** What pdf_inspect answers for any document; unset, the call fails as an
   * unknown command would (the page then saves as it would without it). */
  inspection: Record<string, unknown> | undefined = undefined;
  /** What pdf_field_names answers for a held document; unset, the call fails
   * as an unknown command would (the fields keep the viewer's names). */
  fieldNames: Record<string, string> | undefined = undefined;
  /** What pdf_prepare answers for a document's bytes and password (a thrown
   * error's message is its failure); unset, the call fails as an unknown
   * command would. */
  repair: ((bytes: Uint8Array, password: string) => Uint8Array) | undefined = undefined;
  /** The recovery journals by source path, as the page keeps them. */
  journals = new Map<string, JournalEntry>();
  /** What journal_start answers; unset, the call fails as on a host without it.
   * Each journal offered in it gets the number the page names it by. */
  recoveryStart: Record<string, unknown> | undefined = undefined;
  /** The signature library as the host keeps it, oldest first. */
  signatures: KeptSignatureEntry[] = [];
  /** Files of the library the host skipped (damaged, foreign). */
  signaturesSkipped = 0;
  private signatureIds = 0;
  /** The time variables the program was started with (regional_settings): a
   * German date, whatever the machine running the tests uses. */
  regional: Record<string, string | null> = {
    LC_ALL: null,
    LC_TIME: "de_DE.UTF-8",
    LANG: "en_US.UTF-8",
  };
  private tokens = 0;
  /** The documents read for the page (open_document, journal_restore), by token. */
  private held = new Map<string, { path: string; bytes: Uint8Array }>();
  /** The journals journal_start offered, by number. */
  private offered = new Map<number, { path: string; size: number; sha256: string }>();
  private offers = 0;
  /** Return a text to make a command fail with it. */
  failWith: (call: HostCall) => string | undefined = () => undefined;
  /** What answers the font commands (real faces through HarfBuzz's tools);
   * without it they are not found, as on a host that lacks them. */
  fonts?: FontHost;
  /** A face's bytes for font_face, by the id `fonts` gave it; without it the
   * page shows text items in the style sheet's face. */
  faceBytes?: (id: string) => Uint8Array | undefined;

  /** Answers held back, by command, in the order their calls will come. */
  private heldAnswers = new Map<string, { came: () => void; until: Promise<void> }[]>();

  /** Holds back the answer to the next call of `command`: `arrived` settles
   * once the page has made that call, and the call is answered (as it would
   * have been then) only after `release()`. */
  holdNext(command: string): { arrived: Promise<void>; release: () => void } {
    let release!: () => void;
    let came!: () => void;
    const until = new Promise<void>((ok) => (release = ok));
    const arrived = new Promise<void>((ok) => (came = ok));
    this.heldAnswers.set(command, [...(this.heldAnswers.get(command) ?? []), { came, until }]);
    return { arrived, release };
  }

  /** `answer`, with the font commands answered by `fonts`. */
  async answerWithFonts(call: HostCall): Promise<DoubleAnswer> {
    const hold = this.heldAnswers.get(call.command)?.shift();
    if (hold) {
      hold.came();
      await hold.until;
    }
    const face = call.command === "font_face" && this.faceBytes?.(String(call.args.id));
    if (face) {
      this.calls.push(call);
      return { ok: true, bytes: face };
    }
    const fonts = this.fonts;
    const ask = fonts && fontCommand(fonts, call);
    if (!ask) return this.answer(call);
    this.calls.push(call);
    const refusal = this.failWith(call);
    if (refusal !== undefined) return { ok: false, error: refusal };
    try {
      return { ok: true, value: await ask() };
    } catch (failure) {
      return { ok: false, error: failure instanceof Error ? failure.message : String(failure) };
    }
  }

  answer(call: HostCall): DoubleAnswer {
    this.calls.push(call);
    const refusal = this.failWith(call);
    if (refusal !== undefined) return { ok: false, error: refusal };
    switch (call.command) {
      case "plugin:dialog|open":
        return { ok: true, value: this.openAnswers.length ? this.openAnswers.shift() : null };
      case "plugin:dialog|save":
        return { ok: true, value: this.saveAnswers.length ? this.saveAnswers.shift() : null };
      case "plugin:dialog|ask": {
        if (this.askAnswers.length) return { ok: true, value: this.askAnswers.shift() };
        const buttons = call.args.buttons as string[];
        const usual = buttons.findIndex(
          (b) => / Without Saving$/.test(b) || b === "Keep the form fillable",
        );
        return { ok: true, value: usual >= 0 ? usual : (call.args.cancel ?? 0) };
      }
      case "take_hand_over":
        return { ok: true, value: this.handOver };
      case "answer_close":
        return { ok: true, value: null };
      case "read_file": {
        const bytes = this.files.get(String(call.args.path));
        if (!bytes) return { ok: false, error: "No such file or directory (os error 2)" };
        return { ok: true, bytes };
      }
      case "open_document": {
        const path = String(call.args.path);
        const bytes = this.files.get(path);
        if (!bytes) return { ok: false, error: "No such file or directory (os error 2)" };
        return this.hold(path, bytes);
      }
      case "close_document":
        return { ok: true, value: null };
      case "pdf_inspect":
        if (this.inspection) return { ok: true, value: this.inspection };
        return { ok: false, error: "Command pdf_inspect not found" };
      case "pdf_field_names":
        if (!this.fieldNames) return { ok: false, error: "Command pdf_field_names not found" };
        if (!this.held.has(String(call.args.token)))
          return { ok: false, error: "this document is no longer open" };
        return { ok: true, value: this.fieldNames };
      case "pdf_prepare": {
        const bytes = this.held.get(String(call.args.token))?.bytes;
        if (!this.repair) return { ok: false, error: "Command pdf_prepare not found" };
        if (!bytes) return { ok: false, error: "this document is no longer open" };
        try {
          return { ok: true, bytes: this.repair(bytes, String(call.args.password ?? "")) };
        } catch (failure) {
          return { ok: false, error: failure instanceof Error ? failure.message : String(failure) };
        }
      }
      case "journal_start":
        if (this.recoveryStart) return { ok: true, value: this.offer(this.recoveryStart) };
        return { ok: false, error: "Command journal_start not found" };
      case "journal_restore":
        return this.restore(call);
      case "journal_begin":
      case "journal_write":
      case "journal_picture_write":
      case "journal_picture_read":
      case "journal_remove":
      case "journal_release":
      case "journal_set_aside":
      case "journal_settled":
        return this.answerJournal(call);
      case "regional_settings":
        return { ok: true, value: this.regional };
      case "signature_list":
      case "signature_keep":
      case "signature_rename":
      case "signature_delete":
        return this.answerSignatures(call);
      case "write_file": {
        const contents = call.args.contents as number[];
        this.files.set(String(call.args.path), Uint8Array.from(contents));
        return { ok: true, value: null };
      }
      case "write_update": {
        // The held original with the section appended, as the host writes it.
        const held = this.held.get(String(call.args.token));
        if (!held) return { ok: false, error: "this document is no longer open" };
        const section = call.body ?? new Uint8Array();
        this.files.set(String(call.args.path), Buffer.concat([held.bytes, section]));
        return { ok: true, value: null };
      }
      case "pdf_edit_record":
      case "pdf_open_revision": {
        // As the host reads a completed copy's record of its items.
        const held = this.held.get(String(call.args.token));
        if (!held) return { ok: false, error: "this document is no longer open" };
        const found = editRecordAnswer(held.bytes);
        if (call.command === "pdf_edit_record")
          return found ? { ok: true, bytes: found.answer } : { ok: true, value: null };
        if (!found?.matches) return { ok: false, error: "this copy's original does not match" };
        const length = (readRecord(held.bytes)!.record.original as { length: number }).length;
        return this.hold(held.path, held.bytes.subarray(0, length));
      }
      default:
        if (call.command.startsWith("plugin:")) {
          return { ok: false, error: `Command ${call.command} not allowed by ACL` };
        }
        return { ok: false, error: `Command ${call.command} not found` };
    }
  }

  /** The library's commands, as the host answers them (ten of each kind). */
  private answerSignatures(call: HostCall): DoubleAnswer {
    const a = call.args;
    const found = this.signatures.find((k) => k.id === a.id);
    switch (call.command) {
      case "signature_list":
        return {
          ok: true,
          value: {
            kept: this.signatures,
            skipped: this.signaturesSkipped,
            skipReason: this.signaturesSkipped ? "part of it is missing or damaged" : null,
          },
        };
      case "signature_keep": {
        if (this.signatures.filter((k) => k.kind === a.kind).length >= 10)
          return { ok: false, error: "there are 10 kept signatures already" };
        const id = (++this.signatureIds).toString(16).padStart(32, "0");
        this.signatures.push({
          id,
          kind: String(a.kind),
          name: String(a.name),
          way: String(a.way),
          createdAt: Date.now(),
          data: a.data,
        });
        return { ok: true, value: { id } };
      }
      case "signature_rename":
        if (!found) return { ok: false, error: "This signature is no longer kept." };
        found.name = String(a.name);
        return { ok: true, value: null };
      default:
        this.signatures = this.signatures.filter((k) => k !== found);
        return { ok: true, value: null };
    }
  }

  /** Keeps `bytes` under a new token and answers as open_document does. */
  private hold(path: string, bytes: Uint8Array): DoubleAnswer {
    const token = String(++this.tokens).padStart(32, "0");
    this.held.set(token, { path, bytes });
    return { ok: true, bytes: Buffer.concat([Buffer.from(token), bytes]) };
  }

  /** The start answer with a number on each journal it offers. */
  private offer(start: Record<string, unknown>): Record<string, unknown> {
    this.offered.clear();
    const numbered = (j: unknown) => {
      if (typeof j !== "object" || j === null) return j;
      const journal = j as Record<string, unknown>;
      const offer = ++this.offers;
      this.offered.set(offer, {
        path: String(journal.source),
        size: Number(journal.size),
        sha256: String(journal.sha256),
      });
      return { offer, ...journal };
    };
    const left = Array.isArray(start.left) ? start.left.map(numbered) : start.left;
    return { ...start, current: numbered(start.current ?? null), left };
  }

  /** The offered journal's document, read only while it is unchanged. */
  private restore(call: HostCall): DoubleAnswer {
    const offered = this.offered.get(Number(call.args.offer));
    if (!offered) return { ok: false, error: "this recovery file was not offered" };
    const bytes = this.files.get(offered.path);
    if (!bytes) return { ok: false, error: "No such file or directory (os error 2)" };
    if (bytes.length !== offered.size || sha256Hex(bytes) !== offered.sha256)
      return { ok: true, value: { changed: true } };
    return this.hold(offered.path, bytes);
  }

  /** The document path a journal call names: by token, or by offer. */
  private journalPath(call: HostCall): string | undefined {
    if (call.args.offer !== undefined) return this.offered.get(Number(call.args.offer))?.path;
    return this.held.get(String(call.args.token))?.path;
  }

  private answerJournal(call: HostCall): DoubleAnswer {
    if (call.command === "journal_settled") return { ok: true, value: null };
    const source = this.journalPath(call);
    if (source === undefined) return { ok: false, error: "this document is no longer open" };
    const entry = this.journals.get(source);
    // Only a document read for the page starts or writes a journal.
    const bytes = this.held.get(String(call.args.token))?.bytes;
    const writes = ["journal_begin", "journal_write", "journal_picture_write"];
    if (!bytes && writes.includes(call.command))
      return { ok: false, error: "this document is no longer open" };
    const identity = bytes && { size: bytes.length, sha256: sha256Hex(bytes) };
    switch (call.command) {
      case "journal_begin":
        this.journals.delete(source);
        return { ok: true, value: { path: source, ...identity } };
      case "journal_write":
        this.journals.set(source, {
          size: identity!.size,
          sha256: identity!.sha256,
          body: call.body ?? new Uint8Array(),
          pictures: entry?.pictures ?? new Map(),
        });
        return { ok: true, value: null };
      case "journal_picture_write": {
        const target = entry ?? {
          size: 0,
          sha256: "",
          body: new Uint8Array(),
          pictures: new Map<string, Uint8Array>(),
        };
        const key = String(call.args.key);
        if (!target.pictures.has(key)) target.pictures.set(key, call.body ?? new Uint8Array());
        this.journals.set(source, target);
        return { ok: true, value: null };
      }
      case "journal_picture_read": {
        const bytes = entry?.pictures.get(String(call.args.key));
        if (!bytes) return { ok: false, error: "No such file or directory (os error 2)" };
        return { ok: true, bytes };
      }
      case "journal_remove":
        this.journals.delete(source);
        return { ok: true, value: null };
      case "journal_set_aside":
        this.journals.delete(source);
        return { ok: true, value: { file: "aside.journal.damaged-1" } };
      default:
        return { ok: true, value: null };
    }
  }

  /** Calls of one command, in order. */
  callsOf(command: string): HostCall[] {
    return this.calls.filter((c) => c.command === command);
  }
}

const sha256Hex = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

/** The font command `call` names, bound to its arguments; undefined for other commands. */
function fontCommand(fonts: FontHost, call: HostCall): (() => Promise<unknown>) | undefined {
  const args = call.args as never;
  switch (call.command) {
    case "font_faces":
      return () => fonts.faces(args);
    case "shape_text":
      return () => fonts.shape(args);
    case "font_subset":
      return () => fonts.subset(args);
    default:
      return undefined;
  }
}

export interface PageSession {
  browser: Browser;
  page: Page;
  host: HostDouble;
  /** What the content policy refused, as the browser's console said it. */
  refusals: string[];
  /** Hands host event `name` with `detail` to the page, as the host does. */
  emit(name: string, detail: unknown): Promise<void>;
  /** Ends the session; rejects if the content policy refused anything the page
   * did (the page must work within it). */
  close(): Promise<void>;
}

/** Opens the built page in Chromium with the bridge double installed before
 * the page's own script runs, as the shell installs its invoke function. */
export async function openPage(
  options: {
    viewport?: { width: number; height: number };
    deviceScaleFactor?: number;
    /** Install Playwright's fake clock before the page loads (timers run only
     * when the test moves time on). */
    clock?: boolean;
  } = {},
): Promise<PageSession> {
  const { url, server } = await serveDist();
  const browser = await launchChromium();
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1200, height: 850 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  // Pastes go through the real clipboard, as the user's do: a pasted event of
  // the page's own making would not edit the text.
  await context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(url).origin,
  });
  const page = await context.newPage();
  const host = new HostDouble();
  page.on("pageerror", (err) => console.error("[page error]", err));
  const refusals: string[] = [];
  page.on("console", (message) => {
    if (/Content Security Policy/i.test(message.text())) refusals.push(message.text());
  });
  await page.exposeFunction(
    "__velloriaHostDouble",
    async (command: string, argsJson: string, bodyBase64?: string) => {
      const body = bodyBase64 === undefined ? undefined : Buffer.from(bodyBase64, "base64");
      const answer = await host.answerWithFonts({
        command,
        args: JSON.parse(argsJson),
        ...(body ? { body: new Uint8Array(body) } : {}),
      });
      if ("bytes" in answer) {
        return { ok: true, base64: Buffer.from(answer.bytes).toString("base64") };
      }
      return answer;
    },
  );
  await page.addInitScript(() => {
    type Wire = { ok: boolean; value?: unknown; base64?: string; error?: string };
    const call = (
      window as unknown as Record<string, (c: string, a: string, b?: string) => Promise<Wire>>
    ).__velloriaHostDouble;
    const listeners = new Map<string, Set<(detail: unknown) => void>>();
    Object.defineProperty(window, "__velloriaShell", {
      value: Object.freeze({
        listen(name: string, listener: (detail: unknown) => void) {
          const set = listeners.get(name) ?? new Set();
          listeners.set(name, set);
          set.add(listener);
          return () => set.delete(listener);
        },
        deliver(name: string, detail: string) {
          for (const listener of [...(listeners.get(name) ?? [])]) listener(JSON.parse(detail));
        },
        async invoke(
          command: string,
          args: Record<string, unknown> = {},
          options?: { body?: Uint8Array },
        ) {
          // The real bridge writes a byte array as a JSON list of numbers.
          const json = JSON.stringify(args, (_key, value: unknown) =>
            value instanceof Uint8Array ? Array.from(value) : value,
          );
          let body: string | undefined;
          if (options?.body) {
            // In slices: a byte at a time takes seconds for a picture's
            // bytes, with the page's thread held all along.
            const slices: string[] = [];
            for (let at = 0; at < options.body.length; at += 0x8000) {
              slices.push(String.fromCharCode(...options.body.subarray(at, at + 0x8000)));
            }
            body = btoa(slices.join(""));
          }
          const reply = await call(command, json, body);
          if (!reply.ok) throw reply.error;
          if (reply.base64 !== undefined) {
            const raw = atob(reply.base64);
            const bytes = new Uint8Array(raw.length);
            for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
            return bytes.buffer;
          }
          return reply.value;
        },
      }),
    });
  });
  if (options.clock) await page.clock.install();
  await page.goto(url);
  return {
    browser,
    page,
    host,
    refusals,
    async emit(name, detail) {
      await page.evaluate(
        ([n, d]) =>
          (
            window as unknown as { __velloriaShell: { deliver(n: string, d: string): void } }
          ).__velloriaShell.deliver(n!, d!),
        [name, JSON.stringify(detail)],
      );
    },
    async close() {
      await browser.close();
      await new Promise((ok) => server.close(ok));
      if (refusals.length > 0) {
        throw new Error(`the content policy refused:\n${refusals.join("\n")}`);
      }
    },
  };
}
