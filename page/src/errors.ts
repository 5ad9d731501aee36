/** The text a notice shows for any failure: an error object gives its name,
 * ": " and its message; anything thrown that is not an error gives itself. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  if (
    failure !== null &&
    typeof failure === "object" &&
    typeof (failure as { name?: unknown }).name === "string" &&
    typeof (failure as { message?: unknown }).message === "string"
  ) {
    // pdf.js errors cross from its worker as plain objects with a name and message.
    const { name, message } = failure as { name: string; message: string };
    return `${name}: ${message}`;
  }
  return String(failure);
}
