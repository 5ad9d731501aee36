// Sealing the recovery files of a document opened with a password, so that its
// unsaved items are no easier to read than the document itself.
//
// The key comes from the document's password through PBKDF2-SHA-256 with a
// random 16-byte salt per journal and PBKDF2_ITERATIONS rounds; each file is
// AES-256-GCM with its own random 96-bit IV. A sealed file holds the salt, the
// rounds, a 16-byte check value, the IV and the ciphertext, never the password.
// The check value is more derived bits, so a wrong password is told apart from
// a damaged file without trying to decrypt; it tells a guesser nothing that the
// GCM tag would not.
//
// One key serves all the files of a journal (its pictures too): deriving costs
// a noticeable fraction of a second, on purpose, and is done once per document.
import { fromBase64, toBase64, utf8Encode } from "../../core/encoding";
import { type CryptoKeyHandle, webCrypto } from "../../core/webCrypto";

/** PBKDF2-HMAC-SHA-256 rounds for new journals. Stored in each file, so a later
 * version may raise it and still read older files. */
export const PBKDF2_ITERATIONS = 310_000;
// Rounds a file may name: below, it was not written by this program; above, a
// damaged number would keep the page busy for minutes.
const MIN_ITERATIONS = 1_000;
const MAX_ITERATIONS = 10_000_000;

const SEALED_FORMAT = "velloria-sealed";
const SEALED_VERSION = 1;
const SALT_BYTES = 16;
const IV_BYTES = 12;
const KEY_BYTES = 32;
const CHECK_BYTES = 16;

/** A key derived from a password, with what is needed to derive it again. */
export interface JournalKey {
  readonly salt: Uint8Array;
  readonly iterations: number;
  readonly check: Uint8Array;
  readonly key: CryptoKeyHandle;
}

interface Envelope {
  format: typeof SEALED_FORMAT;
  version: number;
  kdf: "PBKDF2-SHA-256";
  salt: string;
  iterations: number;
  check: string;
  cipher: "AES-256-GCM";
  iv: string;
  data: string;
}

export type Unsealed =
  | { ok: true; plain: Uint8Array; key: JournalKey }
  | { ok: false; reason: "wrong-password" | "damaged"; message: string };

const WRONG_PASSWORD: Unsealed = {
  ok: false,
  reason: "wrong-password",
  message: "The password is wrong.",
};

function damaged(detail: string): Unsealed {
  return { ok: false, reason: "damaged", message: `The recovery file is damaged: ${detail}` };
}

async function deriveKey(
  password: string,
  salt: Uint8Array,
  iterations: number,
): Promise<JournalKey> {
  const subtle = webCrypto().subtle;
  // The same password typed through another input method may arrive composed
  // differently; it should still open its journal.
  const material = await subtle.importKey(
    "raw",
    utf8Encode(password.normalize("NFC")),
    "PBKDF2",
    false,
    ["deriveBits"],
  );
  const bits = new Uint8Array(
    await subtle.deriveBits(
      { name: "PBKDF2", hash: "SHA-256", salt, iterations },
      material,
      (KEY_BYTES + CHECK_BYTES) * 8,
    ),
  );
  const key = await subtle.importKey("raw", bits.slice(0, KEY_BYTES), { name: "AES-GCM" }, false, [
    "encrypt",
    "decrypt",
  ]);
  return { salt, iterations, check: bits.slice(KEY_BYTES), key };
}

/** A new key for a journal: a fresh salt, derived from the password.
 * `iterations` is for tests; files keep the number they were written with. */
export async function createJournalKey(
  password: string,
  options: { iterations?: number } = {},
): Promise<JournalKey> {
  const salt = webCrypto().getRandomValues(new Uint8Array(SALT_BYTES));
  return deriveKey(password, salt, options.iterations ?? PBKDF2_ITERATIONS);
}

/** The sealed file for the bytes (JSON text), under its own random IV. */
export async function seal(key: JournalKey, plain: Uint8Array): Promise<string> {
  const iv = webCrypto().getRandomValues(new Uint8Array(IV_BYTES));
  const data = new Uint8Array(
    await webCrypto().subtle.encrypt({ name: "AES-GCM", iv }, key.key, plain),
  );
  const envelope: Envelope = {
    format: SEALED_FORMAT,
    version: SEALED_VERSION,
    kdf: "PBKDF2-SHA-256",
    salt: toBase64(key.salt),
    iterations: key.iterations,
    check: toBase64(key.check),
    cipher: "AES-256-GCM",
    iv: toBase64(iv),
    data: toBase64(data),
  };
  return JSON.stringify(envelope);
}

/** Whether the text is a sealed file (as opposed to a plain journal), judged by
 * its header alone. */
export function isSealed(text: string): boolean {
  try {
    const v: unknown = JSON.parse(text);
    return (
      typeof v === "object" && v !== null && (v as { format?: unknown }).format === SEALED_FORMAT
    );
  } catch {
    return false;
  }
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i]! ^ b[i]!;
  return diff === 0;
}

interface Header {
  salt: Uint8Array;
  iterations: number;
  check: Uint8Array;
  iv: Uint8Array;
  data: Uint8Array;
}

function readHeader(text: string): Header | string {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return "it is not readable (cut short or not a recovery file).";
  }
  if (typeof v !== "object" || v === null || Array.isArray(v)) return "it is not a recovery file.";
  const e = v as Partial<Record<keyof Envelope, unknown>>;
  if (e.format !== SEALED_FORMAT) return "it is not a recovery file.";
  if (typeof e.version !== "number" || e.version > SEALED_VERSION)
    return "it was written by a newer version of Velloria.";
  if (e.version !== SEALED_VERSION || e.kdf !== "PBKDF2-SHA-256" || e.cipher !== "AES-256-GCM")
    return "its lock is of an unknown kind.";
  const iterations = e.iterations;
  if (
    typeof iterations !== "number" ||
    !Number.isSafeInteger(iterations) ||
    iterations < MIN_ITERATIONS ||
    iterations > MAX_ITERATIONS
  )
    return "its key settings are not usable.";
  const bytes = (x: unknown) => (typeof x === "string" ? fromBase64(x) : null);
  const salt = bytes(e.salt);
  const check = bytes(e.check);
  const iv = bytes(e.iv);
  const data = bytes(e.data);
  if (salt?.length !== SALT_BYTES || check?.length !== CHECK_BYTES || iv?.length !== IV_BYTES)
    return "its key settings are not usable.";
  // The GCM tag alone is 16 bytes.
  if (!data || data.length < 16) return "its contents are missing.";
  return { salt, iterations, check, iv, data };
}

/** Opens a sealed file with the password (deriving the key, which takes a
 * moment) or with a key an earlier file of the same journal gave. A wrong
 * password and a damaged file are results, not exceptions. */
export async function unseal(sealed: string, secret: string | JournalKey): Promise<Unsealed> {
  try {
    const header = readHeader(sealed);
    if (typeof header === "string") return damaged(header);
    let key: JournalKey;
    if (typeof secret === "string") {
      key = await deriveKey(secret, header.salt, header.iterations);
    } else {
      // A key from another journal cannot open this file: its salt differs.
      if (!sameBytes(secret.salt, header.salt) || secret.iterations !== header.iterations)
        return WRONG_PASSWORD;
      key = secret;
    }
    if (!sameBytes(key.check, header.check)) return WRONG_PASSWORD;
    let plain: Uint8Array;
    try {
      plain = new Uint8Array(
        await webCrypto().subtle.decrypt({ name: "AES-GCM", iv: header.iv }, key.key, header.data),
      );
    } catch {
      return damaged("its contents do not match their seal.");
    }
    return { ok: true, plain, key };
  } catch {
    return damaged("it could not be opened.");
  }
}
