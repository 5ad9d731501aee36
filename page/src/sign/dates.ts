// Today's date as a mark: in the user's regional format by default (the
// host hands over LC_ALL, LC_TIME and LANG as the program was started with
// them), or in a format chosen from the menu.
import { invokeHost } from "../bridge";
import { DATE_FORMATS, formatDate, timeLocale, type DateFormat } from "./model/dates";

let locale: Promise<string> | null = null;

/** The locale that decides the regional format; "" (ISO) where the host
 * cannot say. */
function regionalLocale(): Promise<string> {
  locale ??= invokeHost("regional_settings", {}).then(
    (answer) => {
      const env = (typeof answer === "string" ? JSON.parse(answer) : answer) as Record<
        string,
        string | null
      >;
      return timeLocale({
        LC_ALL: env.LC_ALL ?? undefined,
        LC_TIME: env.LC_TIME ?? undefined,
        LANG: env.LANG ?? undefined,
      });
    },
    () => "",
  );
  return locale;
}

/** Fills the format menu with today's date in each format. */
export async function fillDateFormats(select: HTMLSelectElement): Promise<void> {
  const posix = await regionalLocale();
  const today = new Date();
  const chosen = select.value;
  select.replaceChildren(
    ...DATE_FORMATS.map(({ format, label }) => {
      const option = select.ownerDocument.createElement("option");
      option.value = format;
      const shown = formatDate(today, format, posix);
      option.textContent = format === "regional" ? `${shown} (regional)` : shown;
      option.title = label;
      return option;
    }),
  );
  select.value = chosen || "regional";
}

/** Today's date (the local day) in `format`. */
export async function todayText(format: DateFormat): Promise<string> {
  return formatDate(new Date(), format, await regionalLocale());
}

export function isDateFormat(value: string): value is DateFormat {
  return DATE_FORMATS.some((f) => f.format === value);
}
