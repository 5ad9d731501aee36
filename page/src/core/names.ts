/** The last segment of a path, splitting on both "/" and "\": the file name
 * with its extension. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1];
}
