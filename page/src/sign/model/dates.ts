// Today's date as a mark on a form, in the user's regional format by
// default (their LC_TIME, which the host hands over) or one they choose.

export type DateFormat = "regional" | "iso" | "dd/mm/yyyy" | "mm/dd/yyyy" | "dd.mm.yyyy";

export const DATE_FORMATS: readonly { format: DateFormat; label: string }[] = [
  { format: "regional", label: "Regional" },
  { format: "iso", label: "ISO (2026-12-31)" },
  { format: "dd/mm/yyyy", label: "31/12/2026" },
  { format: "mm/dd/yyyy", label: "12/31/2026" },
  { format: "dd.mm.yyyy", label: "31.12.2026" },
];

/** The BCP 47 tag of a POSIX locale name ("de_DE.UTF-8@euro" → "de-DE"), or
 * null for the C locale, an empty value or anything not a locale name. */
export function localeTag(posix: string | null | undefined): string | null {
  if (!posix) return null;
  const base = posix.split(/[.@]/)[0]!;
  if (base === "C" || base === "POSIX") return null;
  const match = /^([a-z]{2,3})(?:_([A-Z]{2}|[0-9]{3}))?$/.exec(base);
  if (!match) return null;
  const tag = match[2] ? `${match[1]}-${match[2]}` : match[1]!;
  try {
    return Intl.DateTimeFormat.supportedLocalesOf([tag]).length > 0 ? tag : null;
  } catch {
    return null;
  }
}

/** The locale that decides the date's format, from the variables as the C
 * library reads them: LC_ALL, then LC_TIME, then LANG. */
export function timeLocale(env: { LC_ALL?: string; LC_TIME?: string; LANG?: string }): string {
  return env.LC_ALL || env.LC_TIME || env.LANG || "";
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** `date` (its local day) in `format`; "regional" follows `posixLocale` and is
 * ISO where that is the C locale or not one Intl knows. */
export function formatDate(date: Date, format: DateFormat, posixLocale: string): string {
  const d = pad(date.getDate());
  const m = pad(date.getMonth() + 1);
  const y = pad(date.getFullYear(), 4);
  switch (format) {
    case "iso":
      return `${y}-${m}-${d}`;
    case "dd/mm/yyyy":
      return `${d}/${m}/${y}`;
    case "mm/dd/yyyy":
      return `${m}/${d}/${y}`;
    case "dd.mm.yyyy":
      return `${d}.${m}.${y}`;
    case "regional": {
      const tag = localeTag(posixLocale);
      if (!tag) return `${y}-${m}-${d}`;
      return new Intl.DateTimeFormat(tag, {
        year: "numeric",
        month: "2-digit",
        day: "2-digit",
      }).format(date);
    }
  }
}
