// Keeps the recovery journal of the open document on disk through the host:
// written shortly after every change, removed once nothing is unsaved (a save,
// an undo back to the saved state, the user discarding the work).
//
// Only the snapshot of the items runs on the typing path; hashing the source,
// deriving a key, sealing and the host's write all happen after it, while the
// page goes on. Pictures go to the host once per journal, by content key.
import { invokeHost } from "../bridge";
import type { PageContext } from "../context";
import { utf8Encode } from "../core/encoding";
import { buildJournal, serializeJournal, type SourceIdentity } from "./model/journal";
import { createJournalKey, seal, type JournalKey } from "./model/journalCrypto";
import { sha256Hex } from "../core/webCrypto";
import { errorText } from "../errors";

/** How long after a change the journal is written: changes in between go in
 * the same write; never more than a second after the change. */
export const WRITE_DELAY_MS = 300;

export const JOURNAL_FAILED_NOTICE =
  "Velloria could not keep a recovery copy of your unsaved changes";

/** What a journal is written under for one opened document. */
interface Keys {
  source: SourceIdentity;
  /** Set for a document opened with a password: everything is sealed with it. */
  key: JournalKey | null;
}

interface Session {
  path: string;
  bytes: Uint8Array;
  password: string;
  keys: Promise<Keys> | null;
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
  }

  /** The journal of the document being restored is this session's: its key
   * and its pictures carry on, so nothing already kept is written again. */
  adopt(source: SourceIdentity, key: JournalKey | null, pictures: Iterable<string>): void {
    const s = this.session;
    if (!s || s.path !== source.path) return;
    s.keys = Promise.resolve({ source, key });
    s.begun = true;
    s.written = true;
    s.pictures = new Set(pictures);
  }

  private startSession(): void {
    const { bytes, sourcePath, password } = this.ctx.doc;
    this.endSession();
    if (!bytes || !sourcePath) return;
    this.session = {
      path: sourcePath,
      bytes,
      password,
      keys: null,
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
      const pictureBytes = new Map<string, Uint8Array>();
      for (const r of snapshot.records) {
        if (r.type !== "image" || s.pictures.has(r.pictureKey)) continue;
        const bytes = this.ctx.items.pictures.bytes(r.pictureKey);
        if (bytes) pictureBytes.set(r.pictureKey, bytes);
      }
      performance.measure("velloria-journal:snapshot", { start: mark, end: performance.now() });
      s.keys ??= keysFor(s);
      const { source, key } = await s.keys;
      mark = performance.now();
      const journal = buildJournal(
        source,
        snapshot.records,
        (i) => snapshot.layers.get(i) ?? { width: 0, height: 0 },
        new Date(),
      );
      const plain = utf8Encode(serializeJournal(journal));
      performance.measure("velloria-journal:build", { start: mark, end: performance.now() });
      const body = key ? utf8Encode(await seal(key, plain)) : plain;
      if (this.session !== s) return;
      if (!s.begun) {
        await invokeHost("journal_begin", { source: s.path });
        s.begun = true;
      }
      for (const [pictureKey, bytes] of pictureBytes) {
        const stored = key ? utf8Encode(await seal(key, bytes)) : bytes;
        await invokeHost(
          "journal_picture_write",
          { source: s.path, key: pictureKey },
          { body: stored },
        );
        s.pictures.add(pictureKey);
      }
      await invokeHost(
        "journal_write",
        { source: s.path, size: source.size, sha256: source.sha256 },
        { body },
      );
      s.written = true;
    } catch (e) {
      console.error("the recovery journal could not be written:", e);
      if (!s.failureShown && this.session === s) {
        s.failureShown = true;
        this.ctx.status.show(`${JOURNAL_FAILED_NOTICE}: ${errorText(e)}`, "error");
      }
    }
  }

  private async removeJournal(s: Session): Promise<void> {
    await invokeHost("journal_remove", { source: s.path });
    s.written = false;
    s.begun = false;
    s.pictures.clear();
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

async function keysFor(s: Session): Promise<Keys> {
  const sha256 = await sha256Hex(s.bytes);
  const source = { path: s.path, size: s.bytes.length, sha256 };
  return { source, key: s.password ? await createJournalKey(s.password) : null };
}
