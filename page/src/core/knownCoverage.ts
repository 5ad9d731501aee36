// The faces a text needs, answered without the host where the answer is
// certain. The host covers a text with the family's best face and adds a
// fallback only for a character that face lacks; so once it has answered "the
// best face alone, nothing missing" for texts, any text made of their
// characters gets that same answer. Typing into a field asks for every
// key's text; most keys add a character already seen.
import type { FaceList } from "./fontHost";

interface Known {
  answer: FaceList;
  chars: Set<string>;
}

/** `ask`, answering from the characters its best face covered alone. */
export function knownCoverage<R extends { family: string; text: string }>(
  ask: (request: R) => Promise<FaceList>,
): (request: R) => Promise<FaceList> {
  const alone = new Map<string, Known>();
  return async (request) => {
    const known = alone.get(request.family);
    if (known && [...request.text].every((c) => known.chars.has(c))) return known.answer;
    const answer = await ask(request);
    const face = answer.faces[0];
    if (answer.faces.length === 1 && answer.missing.length === 0 && face) {
      const kept = alone.get(request.family);
      if (kept && kept.answer.faces[0]?.id === face.id) {
        for (const c of request.text) kept.chars.add(c);
      } else {
        alone.set(request.family, { answer, chars: new Set(request.text) });
      }
    }
    return answer;
  };
}
