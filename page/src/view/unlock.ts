// Finding the password a protected document needs before it replaces the one
// on screen: pdf.js checks each password the user gives, and the earlier
// document stays as it was until one is right or the user gives up.
import type { PdfWorkers } from "./pdfjs";

const ENCRYPT = new TextEncoder().encode("/Encrypt");

/** Whether the file names an encryption dictionary anywhere (it lives in the
 * trailer or a cross-reference stream's dictionary, never compressed). */
export function mayBeProtected(bytes: Uint8Array): boolean {
  const first = ENCRYPT[0];
  outer: for (let i = bytes.indexOf(first); i >= 0; i = bytes.indexOf(first, i + 1)) {
    for (let j = 1; j < ENCRYPT.length; j++) if (bytes[i + j] !== ENCRYPT[j]) continue outer;
    return true;
  }
  return false;
}

// pdf.js's PasswordResponses.
const NEED_PASSWORD = 1;
const INCORRECT_PASSWORD = 2;

function passwordCode(e: unknown): number | null {
  const failure = e as { name?: unknown; code?: unknown } | null;
  if (failure?.name !== "PasswordException") return null;
  return typeof failure.code === "number" ? failure.code : NEED_PASSWORD;
}

/** The password that opens `bytes`: "" when it needs none, null when the user
 * cancelled. `ask(retry)` asks the user (retry: the last one was wrong). Any
 * other failure of pdf.js is left for the opening itself to report. */
export async function findPassword(
  pdf: PdfWorkers,
  bytes: Uint8Array,
  ask: (retry: boolean) => Promise<string | null>,
): Promise<string | null> {
  if (!mayBeProtected(bytes)) return "";
  let password = "";
  for (;;) {
    const task = pdf.load(bytes, password);
    try {
      await task.promise;
      return password;
    } catch (e) {
      const code = passwordCode(e);
      if (code === null) return password;
      const given = await ask(code === INCORRECT_PASSWORD || password !== "");
      if (given === null) return null;
      password = given;
    } finally {
      pdf.release(task, false);
    }
  }
}
