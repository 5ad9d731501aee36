// The host's font commands behind the writer's FontHost interface, shared by
// the screen and the writer. Answers are kept: the faces a text item is shown
// with are the faces its save asks for, and saving again asks for the same
// shaped lines and subsets.
import { invokeHost } from "./bridge";
import type { FaceList, FaceSubset, FontHost, ShapedLine } from "./core/fontHost";
import { knownCoverage } from "./core/knownCoverage";
import { rememberAnswers } from "./core/recentAnswers";

async function json<T>(command: string, args: Record<string, unknown>): Promise<T> {
  const answer = await invokeHost(command, args);
  return (typeof answer === "string" ? JSON.parse(answer) : answer) as T;
}

/** The page's one FontHost (made at start-up, kept in the context). */
export function createHostFonts(): FontHost {
  return {
    faces: knownCoverage(rememberAnswers((request) => json<FaceList>("font_faces", request), 256)),
    shape: rememberAnswers((request) => json<ShapedLine>("shape_text", request), 512),
    // A subset of a CJK face may run to megabytes: a save's worth of faces is kept.
    subset: rememberAnswers((request) => json<FaceSubset>("font_subset", request), 16),
  };
}
