// The signatures the user keeps for next time, through the host's commands.
// The host alone knows where they are; the page names one by its id.
import { invokeHost } from "../bridge";
import type { SignatureKind, SignatureWay } from "./model/kept";

export interface KeptEntry {
  id: string;
  kind: SignatureKind;
  name: string;
  way: SignatureWay;
  createdAt: number;
  data: unknown;
}

export interface KeptList {
  kept: KeptEntry[];
  /** Files in the folder that could not be read, skipped. */
  skipped: number;
  skipReason: string | null;
}

const asJson = <T>(answer: unknown): T =>
  (typeof answer === "string" ? JSON.parse(answer) : answer) as T;

export async function listKept(): Promise<KeptList> {
  return asJson<KeptList>(await invokeHost("signature_list", {}));
}

/** Keeps a signature; gives its id. Rejects with the host's reason. */
export async function keep(
  kind: SignatureKind,
  way: SignatureWay,
  name: string,
  data: Record<string, unknown>,
): Promise<string> {
  return asJson<{ id: string }>(await invokeHost("signature_keep", { kind, way, name, data })).id;
}

export async function renameKept(id: string, name: string): Promise<void> {
  await invokeHost("signature_rename", { id, name });
}

export async function deleteKept(id: string): Promise<void> {
  await invokeHost("signature_delete", { id });
}
