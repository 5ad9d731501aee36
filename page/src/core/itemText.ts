// The text of a text item as lines, from the pieces its element holds. The
// editor keeps a typed line break as a "\n" in a text node, but line breaks
// (<br>) and block elements that reach the element another way (the web view's
// own editing, a drop) still count as the lines the user sees.

export type TextPiece =
  { kind: "text"; data: string } | { kind: "break" } | { kind: "block"; children: TextPiece[] };

interface Output {
  text: string;
  atLineStart: boolean;
  /** The previous block ended its line; the next content starts a new one. */
  pendingBreak: boolean;
}

function newline(out: Output): void {
  out.text += "\n";
  out.atLineStart = true;
  out.pendingBreak = false;
}

function isEmptyText(piece: TextPiece): boolean {
  return piece.kind === "text" && piece.data === "";
}

function append(out: Output, pieces: readonly TextPiece[]): void {
  // A line break that ends its block draws no line of its own (it is the
  // placeholder that gives an empty last line its height), so it adds nothing.
  let last = pieces.length - 1;
  while (last >= 0 && isEmptyText(pieces[last]!)) last--;
  pieces.forEach((piece, index) => {
    if (isEmptyText(piece)) return;
    if (out.pendingBreak) newline(out);
    switch (piece.kind) {
      case "text":
        out.text += piece.data;
        out.atLineStart = piece.data.endsWith("\n");
        break;
      case "break":
        if (index !== last) newline(out);
        break;
      case "block":
        if (!out.atLineStart) newline(out);
        append(out, piece.children);
        out.pendingBreak = true;
        break;
    }
  });
}

/** The lines the pieces show, joined by "\n". */
export function flattenText(pieces: readonly TextPiece[]): string {
  const out: Output = { text: "", atLineStart: true, pendingBreak: false };
  append(out, pieces);
  return out.text;
}
