// Decodes a picture and encodes it again in another kind, off the page's
// thread: a 12-megapixel photo takes seconds to encode as PNG.
/// <reference lib="webworker" />

export interface ReencodeRequest {
  bytes: Uint8Array;
  type: "image/png" | "image/jpeg";
  quality?: number;
}

export type ReencodeReply = { bytes: Uint8Array } | { error: string };

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async (event: MessageEvent<ReencodeRequest>) => {
  const { bytes, type, quality } = event.data;
  let reply: ReencodeReply;
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as BlobPart]));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2D drawing surface in a worker");
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const blob = await canvas.convertToBlob({ type, quality });
    reply = { bytes: new Uint8Array(await blob.arrayBuffer()) };
  } catch (failure) {
    reply = { error: failure instanceof Error ? failure.message : String(failure) };
  }
  if ("bytes" in reply) scope.postMessage(reply, [reply.bytes.buffer]);
  else scope.postMessage(reply);
};
