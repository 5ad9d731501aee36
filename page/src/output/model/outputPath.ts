/** The destination proposed for a completed copy: one trailing ".pdf" (any case)
 * removed from the source path, then "-completed.pdf". */
export function proposedOutputPath(sourcePath: string): string {
  const base = /\.pdf$/i.test(sourcePath) ? sourcePath.slice(0, -4) : sourcePath;
  return `${base}-completed.pdf`;
}
