// Keeps the recovery journal of the open document on disk through the host:
// written shortly after every change, removed once nothing is unsaved (a save,
// an undo back to the saved state, the user discarding the work), and brought
// up to date at once when the document goes, so the next start never offers
// work that was saved, nor misses work that was not.
//
// The journal is named by the document's token: the host knows the file it
// read (path, size, SHA-256) and says so when the journal begins. Only the
// snapshot of the items runs on the typing path; deriving a key, sealing and
// the host's write all happen after it, while the page goes on. Pictures go
// to the host once per journal, by content key.
import { invokeHost } from "../bridge";
import type { PageContext } from "../context";
import { utf8Encode } from "../core/encoding";
import { buildJournal, serializeJournal, type SourceIdentity } from "./model/journal";
import { createJournalKey, seal, type JournalKey } from "./model/journalCrypto";
import { isSha256Hex } from "../core/webCrypto";
import { errorText } from "../errors";
import { FieldFlag } from "../core/formField";

/** How long after a change the journal is written: changes in between go in
 * the same write; never more than a second after the change. */
export const WRITE_DELAY_MS = 300;

export const JOURNAL_FAILED_NOTICE =
  "Velloria could not keep a recovery copy of your unsaved changes";

interface Session {
  /** The host's name for the document. */
  token: string;
  path: string;
  password: string;
  /** The document as the host read it, from journal_begin. */
  source: SourceIdentity | null;
  /** Set for a document opened with a password: everything is sealed with it. */
  key: Promise<JournalKey | null> | null;
  /** journal_begin done: earlier journals of the path are out of the way. */
  begun: boolean;
  /** A journal of this session is on disk. */
  written: boolean;
  /** Pictures the host already keeps for this journal. */
  pictures: Set<string>;
  failureShown: boolean;
}

export class JournalWriter {
  private session: Session | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<void> | null = null;
  private again = false;

  constructor(private readonly ctx: PageContext) {
    ctx.events.on("document-opened", () => this.startSession());
    // Another document replaces this one: its journal stays where it is (the
    // user either saved, discarded, or it is offered at the next start).
    ctx.events.on("document-reset", () => this.endSession());
    ctx.events.on("items-changed", () => this.schedule());
    ctx.events.on("history-changed", () => this.schedule());
    ctx.events.on("work-discarded", ({ pending }) => pending.push(this.discard()));
    ctx.events.on("document-leaving", ({ pending }) => pending.push(this.settle()));
  }

  /** The journal of the document being restored is this session's: its key
   * and its pictures carry on, so nothing already kept is written again. */
  adopt(source: SourceIdentity, key: JournalKey | null, pictures: Iterable<string>): void {
    const s = this.session;
    if (!s || s.path !== source.path) return;
    s.source = source;
    s.key = Promise.resolve(key);
    s.begun = true;
    s.written = true;
    s.pictures = new Set(pictures);
  }

  private startSession(): void {
    const { token, sourcePath, password } = this.ctx.doc;
    this.endSession();
    if (!token || !sourcePath) return;
    this.session = {
      token,
      path: sourcePath,
      password,
      source: null,
      key: null,
      begun: false,
      written: false,
      pictures: new Set(),
      failureShown: false,
    };
  }

  private endSession(): void {
    this.session = null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private schedule(): void {
    if (!this.session || this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.run();
    }, WRITE_DELAY_MS);
  }

  /** One write at a time; a change during a write brings one more. */
  private async run(): Promise<void> {
    if (this.running) {
      this.again = true;
      return;
    }
    do {
      this.again = false;
      this.running = this.writeOnce();
      await this.running;
      this.running = null;
    } while (this.again);
  }

  private async writeOnce(): Promise<void> {
    const s = this.session;
    if (!s) return;
    try {
      if (!this.ctx.isModified()) {
        if (s.written || s.begun) await this.removeJournal(s);
        return;
      }
      let mark = performance.now();
      const snapshot = this.ctx.items.read();
      // A password typed into a field is never written down.
      const fields = this.ctx.form.readValues().filter((f) => !this.isPassword(f.name));
      const pictureBytes = new Map<string, Uint8Array>();
      for (const r of snapshot.records) {
        if (r.type !== "image" || s.pictures.has(r.pictureKey)) continue;
        const bytes = this.ctx.items.pictures.bytes(r.pictureKey);
        if (bytes) pictureBytes.set(r.pictureKey, bytes);
      }
      performance.measure("velloria-journal:snapshot", { start: mark, end: performance.now() });
      if (!s.begun) {
        s.source = sourceOf(await invokeHost("journal_begin", { token: s.token }));
        s.begun = true;
      }
      s.key ??= s.password ? createJournalKey(s.password) : Promise.resolve(null);
      const key = await s.key;
      const source = s.source;
      if (!source) throw new Error("the host did not say which document the journal is of");
      mark = performance.now();
      const journal = buildJournal(source, snapshot.records, new Date(), fields);
      const plain = utf8Encode(serializeJournal(journal));
      performance.measure("velloria-journal:build", { start: mark, end: performance.now() });
      const body = key ? utf8Encode(await seal(key, plain)) : plain;
      if (this.session !== s) return;
      for (const [pictureKey, bytes] of pictureBytes) {
        const stored = key ? utf8Encode(await seal(key, bytes)) : bytes;
        await invokeHost(
          "journal_picture_write",
          { token: s.token, key: pictureKey },
          { body: stored },
        );
        s.pictures.add(pictureKey);
      }
      await invokeHost("journal_write", { token: s.token }, { body });
      s.written = true;
    } catch (e) {
      console.error("the recovery journal could not be written:", e);
      if (!s.failureShown && this.session === s) {
        s.failureShown = true;
        this.ctx.status.show(`${JOURNAL_FAILED_NOTICE}: ${errorText(e)}`, "error");
      }
    }
  }

  private isPassword(name: string): boolean {
    const widgets = this.ctx.form.fieldWidgets(name);
    // A field no longer found is not written either: it could be one.
    return (
      widgets.length === 0 ||
      widgets.some((w) => w.kind === "text" && (w.flags & FieldFlag.Password) !== 0)
    );
  }

  private async removeJournal(s: Session): Promise<void> {
    await invokeHost("journal_remove", { token: s.token });
    s.written = false;
    s.begun = false;
    s.pictures.clear();
  }

  /** Brings the journal on disk up to date now, instead of after the delay:
   * removed when nothing is unsaved, written when something is. Nothing
   * changes when the journal already matches (none was begun, or the work was
   * just given up). */
  private async settle(): Promise<void> {
    const due = this.timer !== null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    while (this.running) await this.running;
    const s = this.session;
    if (s && (due || s.begun || s.written)) await this.run();
  }

  private async discard(): Promise<void> {
    const s = this.session;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    while (this.running) await this.running;
    if (!s) return;
    try {
      await this.removeJournal(s);
    } catch (e) {
      console.error("the recovery journal could not be removed:", e);
    }
  }
}

/** The host's answer to journal_begin. */
function sourceOf(answer: unknown): SourceIdentity {
  const a = (answer ?? {}) as Record<string, unknown>;
  if (
    typeof a.path !== "string" ||
    !Number.isSafeInteger(a.size) ||
    typeof a.sha256 !== "string" ||
    !isSha256Hex(a.sha256)
  )
    throw new Error("the host did not say which document the journal is of");
  return { path: a.path, size: a.size as number, sha256: a.sha256 };
}
