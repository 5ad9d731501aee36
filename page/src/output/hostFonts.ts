// The host's font commands behind the writer's FontHost interface.
import { invokeHost } from "../bridge";
import type { FaceList, FaceSubset, FontHost, ShapedLine } from "../core/fontHost";

async function json<T>(command: string, args: Record<string, unknown>): Promise<T> {
  const answer = await invokeHost(command, args);
  return (typeof answer === "string" ? JSON.parse(answer) : answer) as T;
}

export const hostFonts: FontHost = {
  faces: (request) => json<FaceList>("font_faces", request),
  shape: (request) => json<ShapedLine>("shape_text", request),
  subset: (request) => json<FaceSubset>("font_subset", request),
};
