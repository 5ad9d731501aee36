// Pictures by content: every record, undo step and journal names a picture by
// its SHA-256, and the bytes live here once, however many steps, restored
// copies or identical pastes refer to them.
import { sha256Hex } from "./webCrypto";

export class PictureStore {
  private readonly bytesByKey = new Map<string, Uint8Array>();

  /** Keeps the bytes (unless the same content is already kept) and gives their
   * key. The store keeps the array it was given: the caller must not change it. */
  async add(bytes: Uint8Array): Promise<string> {
    const key = await sha256Hex(bytes);
    if (!this.bytesByKey.has(key)) this.bytesByKey.set(key, bytes);
    return key;
  }

  /** The bytes under the key, shared (do not change them), or null when none are kept. */
  bytes(key: string): Uint8Array | null {
    return this.bytesByKey.get(key) ?? null;
  }

  has(key: string): boolean {
    return this.bytesByKey.has(key);
  }

  get size(): number {
    return this.bytesByKey.size;
  }

  /** Forgets every picture whose key is not in `inUse`: pass the keys of the
   * items on the pages and of the history's steps (History.pictureKeys), after
   * the step that holds a new picture has been recorded. */
  keepOnly(inUse: Iterable<string>): void {
    const keep = new Set(inUse);
    for (const key of [...this.bytesByKey.keys()]) if (!keep.has(key)) this.bytesByKey.delete(key);
  }

  clear(): void {
    this.bytesByKey.clear();
  }
}
