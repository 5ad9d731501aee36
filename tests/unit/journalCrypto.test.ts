import { randomBytes } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  createJournalKey,
  isSealed,
  PBKDF2_ITERATIONS,
  seal,
  unseal,
} from "../../page/src/recovery/model/journalCrypto";

// Few rounds keep these quick; the file records the rounds it was sealed with.
const FAST = { iterations: 1_000 };
const PASSWORD = "correct horse battery staple";
const encoder = new TextEncoder();

describe("sealing a journal with the document's password", () => {
  it.each([
    ["nothing", new Uint8Array(0)],
    ["a journal's text", encoder.encode('{"format":"velloria-journal","items":[]}')],
    ["a picture", new Uint8Array(randomBytes(100_000))],
  ])("%s comes back with the password and with the key it gave", async (_what, plain) => {
    const key = await createJournalKey(PASSWORD, FAST);
    const sealed = await seal(key, plain);
    const opened = await unseal(sealed, PASSWORD);
    const same = (x: Uint8Array | false) =>
      x !== false && Buffer.from(x).equals(Buffer.from(plain));
    expect(same(opened.ok && opened.plain)).toBe(true);
    // Later files of the same journal open with that key, without deriving it again.
    const again = await unseal(await seal(key, plain), opened.ok ? opened.key : key);
    expect(same(again.ok && again.plain)).toBe(true);
  });

  it("holds salt, rounds, IV and ciphertext, never the password", async () => {
    const key = await createJournalKey(PASSWORD);
    const plain = encoder.encode("Ana María, 14 Elm Street");
    const [a, b] = [await seal(key, plain), await seal(key, plain)];
    const file = JSON.parse(a);
    expect(file).toMatchObject({ kdf: "PBKDF2-SHA-256", cipher: "AES-256-GCM" });
    expect(file.iterations).toBe(PBKDF2_ITERATIONS);
    expect(Buffer.from(file.salt, "base64")).toHaveLength(16);
    expect(Buffer.from(file.iv, "base64")).toHaveLength(12);
    for (const secret of [PASSWORD, "Ana María", Buffer.from(PASSWORD).toString("base64")])
      expect(a).not.toContain(secret);
    // A fresh IV for every file; a fresh salt for every journal.
    expect(JSON.parse(b).iv).not.toBe(file.iv);
    expect(JSON.parse(b).data).not.toBe(file.data);
    const other = JSON.parse(await seal(await createJournalKey(PASSWORD, FAST), plain));
    expect(other.salt).not.toBe(file.salt);
  });

  it("the same password composed differently opens the journal", async () => {
    const sealed = await seal(await createJournalKey("Mar\u00eda", FAST), new Uint8Array([1]));
    expect((await unseal(sealed, "Mari\u0301a")).ok).toBe(true);
  });
});

describe("what cannot be opened is a result, not an exception", () => {
  const plain = encoder.encode("some unsaved items");
  const sealedWith = async (password: string) =>
    seal(await createJournalKey(password, FAST), plain);
  const edit = (text: string, change: (f: Record<string, any>) => void) => {
    const f = JSON.parse(text);
    change(f);
    return JSON.stringify(f);
  };
  const flipFirst = (b64: string) => {
    const bytes = Buffer.from(b64, "base64");
    bytes[0]! ^= 1;
    return bytes.toString("base64");
  };

  it.each([["wrong password"], [""], ["correct horse battery staplE"]])(
    "the password %j is wrong",
    async (attempt) => {
      expect(await unseal(await sealedWith(PASSWORD), attempt)).toEqual({
        ok: false,
        reason: "wrong-password",
        message: "The password is wrong.",
      });
    },
  );

  it("a key from another journal does not open this one", async () => {
    const otherKey = await createJournalKey(PASSWORD, FAST);
    const opened = await unseal(await sealedWith(PASSWORD), otherKey);
    expect(opened.ok === false && opened.reason).toBe("wrong-password");
  });

  it.each<[string, (sealed: string) => string, RegExp]>([
    // case, damage done to the file, reason
    [
      "a changed byte of the contents",
      (s) => edit(s, (f) => (f.data = flipFirst(f.data))),
      /do not match/,
    ],
    ["a changed IV", (s) => edit(s, (f) => (f.iv = flipFirst(f.iv))), /do not match/],
    ["the contents cut short", (s) => edit(s, (f) => (f.data = f.data.slice(0, 8))), /contents/],
    ["the file cut short", (s) => s.slice(0, s.length - 10), /not readable/],
    ["an IV of the wrong length", (s) => edit(s, (f) => (f.iv = "AAAA")), /key settings/],
    ["rounds that would never end", (s) => edit(s, (f) => (f.iterations = 1e12)), /key settings/],
    [
      "rounds that are not a number",
      (s) => edit(s, (f) => (f.iterations = "310000")),
      /key settings/,
    ],
    ["a salt that is not base64", (s) => edit(s, (f) => (f.salt = "%%%%")), /key settings/],
    ["a newer version", (s) => edit(s, (f) => (f.version = 2)), /newer version/],
    ["another cipher", (s) => edit(s, (f) => (f.cipher = "AES-128-CBC")), /unknown kind/],
    ["not sealed at all", () => '{"format":"velloria-journal"}', /not a recovery file/],
  ])("%s", async (_case, damage, reason) => {
    const opened = await unseal(damage(await sealedWith(PASSWORD)), PASSWORD);
    expect(opened.ok === false && opened.reason).toBe("damaged");
    expect(opened.ok === false && opened.message).toMatch(reason);
  });
});

describe("telling a sealed journal from a plain one", () => {
  it.each([
    ['{"format":"velloria-sealed","version":1}', true],
    ['{"format":"velloria-journal","version":1}', false],
    ["", false],
    ["null", false],
  ])("%s → %s", (text, sealed) => {
    expect(isSealed(text)).toBe(sealed);
  });
});
