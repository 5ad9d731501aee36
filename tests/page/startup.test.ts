import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openPage, type PageSession } from "./harness";

describe("the page at start-up", () => {
  let s: PageSession;
  beforeAll(async () => {
    s = await openPage();
  });
  afterAll(async () => {
    await s.close();
  });

  it("enables only the two open buttons and shows the empty-state card", async () => {
    const state = await s.page.evaluate(() => {
      const ids = [
        "open-btn",
        "open-btn-2",
        "add-text-btn",
        "add-image-btn",
        "save-btn",
        "font-size",
        "text-color",
      ];
      return {
        disabled: Object.fromEntries(
          ids.map((id) => [id, (document.getElementById(id) as HTMLButtonElement).disabled]),
        ),
        emptyShown: getComputedStyle(document.getElementById("empty-state")!).display !== "none",
        title: document.title,
      };
    });
    expect(state.disabled).toEqual({
      "open-btn": false,
      "open-btn-2": false,
      "add-text-btn": true,
      "add-image-btn": true,
      "save-btn": true,
      "font-size": true,
      "text-color": true,
    });
    expect(state.emptyShown).toBe(true);
    expect(state.title).toBe("Velloria");
  });
});
