// The few WebCrypto calls the core uses, typed here because the core compiles
// without the DOM's types. Browsers and Node 20 both offer `crypto.subtle`.

import { toHex } from "./encoding";

/** A key held by WebCrypto; its material never leaves it. */
export type CryptoKeyHandle = object;

interface Subtle {
  digest(algorithm: string, data: Uint8Array): Promise<ArrayBuffer>;
  importKey(
    format: "raw",
    keyData: Uint8Array,
    algorithm: string | { name: string },
    extractable: boolean,
    usages: string[],
  ): Promise<CryptoKeyHandle>;
  deriveBits(
    algorithm: { name: "PBKDF2"; hash: string; salt: Uint8Array; iterations: number },
    baseKey: CryptoKeyHandle,
    length: number,
  ): Promise<ArrayBuffer>;
  encrypt(
    algorithm: { name: "AES-GCM"; iv: Uint8Array },
    key: CryptoKeyHandle,
    data: Uint8Array,
  ): Promise<ArrayBuffer>;
  decrypt(
    algorithm: { name: "AES-GCM"; iv: Uint8Array },
    key: CryptoKeyHandle,
    data: Uint8Array,
  ): Promise<ArrayBuffer>;
}

interface CryptoHost {
  subtle: Subtle;
  getRandomValues<T extends Uint8Array>(array: T): T;
}

export function webCrypto(): CryptoHost {
  return (globalThis as unknown as { crypto: CryptoHost }).crypto;
}

/** The SHA-256 of the bytes, lower-case hex. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  return toHex(new Uint8Array(await webCrypto().subtle.digest("SHA-256", bytes)));
}

/** Whether the text has the shape of a SHA-256 in lower-case hex. */
export function isSha256Hex(text: unknown): text is string {
  return typeof text === "string" && /^[0-9a-f]{64}$/.test(text);
}
