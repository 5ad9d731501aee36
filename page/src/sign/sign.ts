// The "Sign…" action: the panel, keeping what the user asked to keep, and the
// signature handed on to be placed. Keeping never stands in the way of
// placing: a folder that cannot be written is said, and the signature placed.
import type { FontHost } from "../core/fontHost";
import { keep } from "./library";
import { keptData, type Signature } from "./model/kept";
import { openSignPanel, type SignChoice } from "./panel";

/** The notice line, as the page's status gives it. */
export interface Notices {
  show(text: string, kind?: "info" | "error"): void;
}

export interface SignDeps {
  fonts: FontHost;
  status: Notices;
  pageCount: () => number;
  /** Places the signature chosen (on every page when `everyPage`). */
  place: (signature: Signature, everyPage: boolean) => Promise<void>;
}

export function keepFailureText(reason: unknown): string {
  return `Could not keep this signature: ${String(reason)}`;
}

async function keepChosen(choice: SignChoice, status: Notices): Promise<void> {
  const { signature } = choice;
  try {
    await keep(signature.kind, signature.content.way, signature.name, keptData(signature.content));
  } catch (failure) {
    status.show(keepFailureText(failure), "error");
  }
}

export async function sign(deps: SignDeps): Promise<void> {
  const choice = await openSignPanel({ fonts: deps.fonts, pageCount: deps.pageCount() });
  if (!choice) return;
  await deps.place(choice.signature, choice.everyPage);
  if (choice.keep) await keepChosen(choice, deps.status);
}
