import { describe, expect, it } from "vitest";
import { formatDate, localeTag, timeLocale } from "../../page/src/sign/model/dates";

// Noon local time, so the day is the same in every time zone the tests run in.
const day = new Date(2026, 11, 16, 12, 0, 0);

describe("today's date in the regional format", () => {
  it.each([
    ["en_US.UTF-8", "12/16/2026"],
    ["en_GB.UTF-8", "16/12/2026"],
    ["de_DE.UTF-8", "16.12.2026"],
    ["de_DE.UTF-8@euro", "16.12.2026"],
    ["pl_PL.UTF-8", "16.12.2026"],
    ["C", "2026-12-16"],
    ["C.UTF-8", "2026-12-16"],
    ["POSIX", "2026-12-16"],
    ["", "2026-12-16"],
    ["not a locale", "2026-12-16"],
    ["../../etc", "2026-12-16"],
  ])("under %j is %s", (locale, shown) => {
    expect(formatDate(day, "regional", locale)).toBe(shown);
  });
});

describe("the date in a format chosen", () => {
  it.each([
    ["iso", "2026-12-16"],
    ["dd/mm/yyyy", "16/12/2026"],
    ["mm/dd/yyyy", "12/16/2026"],
    ["dd.mm.yyyy", "16.12.2026"],
  ] as const)("%s: %s, whatever the region", (format, shown) => {
    expect(formatDate(day, format, "en_US.UTF-8")).toBe(shown);
  });

  it("pads single-digit days and months", () => {
    expect(formatDate(new Date(2027, 0, 5, 12), "dd.mm.yyyy", "C")).toBe("05.01.2027");
  });
});

describe("which variable decides", () => {
  it.each([
    [{ LC_ALL: "de_DE.UTF-8", LC_TIME: "en_GB.UTF-8", LANG: "en_US.UTF-8" }, "de_DE.UTF-8"],
    [{ LC_TIME: "en_GB.UTF-8", LANG: "en_US.UTF-8" }, "en_GB.UTF-8"],
    [{ LC_ALL: "", LC_TIME: "", LANG: "en_US.UTF-8" }, "en_US.UTF-8"],
    [{}, ""],
  ])("%j: %s", (env, locale) => {
    expect(timeLocale(env)).toBe(locale);
  });

  it.each([
    ["en_US.UTF-8", "en-US"],
    ["sr_RS@latin", "sr-RS"],
    ["es_419.UTF-8", "es-419"],
    ["C", null],
    ["en-US", null],
  ])("%s is the tag %s", (posix, tag) => {
    expect(localeTag(posix)).toBe(tag);
  });
});
