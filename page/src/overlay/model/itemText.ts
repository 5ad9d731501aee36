// The text of a text item as lines, from the pieces its element holds. The
// editor keeps a typed line break as a "\n" in a text node, but line breaks
// (<br>) and block elements that reach the element another way (the web view's
// own editing, a drop) still count as the lines the user sees.
//
// A line break that ends the text, or ends a block, shows no line of its own:
// it is the placeholder the web view adds so that the caret has a line to stand
// on after a line break typed at the end (the text "Hello\n\n" shows "Hello" and
// one empty line). It adds nothing to the text.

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

function lastContentIndex(pieces: readonly TextPiece[]): number {
  let last = pieces.length - 1;
  while (last >= 0 && isEmptyText(pieces[last]!)) last--;
  return last;
}

function append(out: Output, pieces: readonly TextPiece[]): void {
  const last = lastContentIndex(pieces);
  pieces.forEach((piece, index) => {
    if (isEmptyText(piece)) return;
    if (out.pendingBreak) newline(out);
    switch (piece.kind) {
      case "text": {
        const data =
          index === last && piece.data.endsWith("\n") ? piece.data.slice(0, -1) : piece.data;
        out.text += data;
        out.atLineStart = data === "" ? out.atLineStart : data.endsWith("\n");
        break;
      }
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
