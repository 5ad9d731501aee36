// Host events as the bridge hands them to the page's listeners.
import { describe, expect, it } from "vitest";
import { createHostEvents } from "../../page/shell/events";

function setUp() {
  const reported: unknown[] = [];
  const events = createHostEvents((error) => reported.push(error));
  return { events, reported };
}

describe("host events", () => {
  it.each([
    [
      "an object",
      '{"path":"/home/ana/Claim.pdf","at":[1,2]}',
      { path: "/home/ana/Claim.pdf", at: [1, 2] },
    ],
    ["null", "null", null],
    ["text beyond ASCII", '"f\\u00f6rdrag \u2028 \\"x\\""', 'fördrag \u2028 "x"'],
  ])("reach every listener of their name with %s parsed", (_label, detail, parsed) => {
    const { events, reported } = setUp();
    const got: [string, unknown][] = [];
    events.listen("file-dropped", (d) => got.push(["first", d]));
    events.listen("file-dropped", (d) => got.push(["second", d]));
    events.listen("close-requested", (d) => got.push(["other", d]));
    events.deliver("file-dropped", detail);
    expect(got).toEqual([
      ["first", parsed],
      ["second", parsed],
    ]);
    expect(reported).toEqual([]);
  });

  it("go on to the other listeners when one throws, and report the error", () => {
    const { events, reported } = setUp();
    const got: unknown[] = [];
    const failure = new Error("listener broke");
    events.listen("page-restarted", () => {
      throw failure;
    });
    events.listen("page-restarted", (d) => got.push(d));
    events.deliver("page-restarted", "1");
    events.deliver("page-restarted", "2");
    expect(got).toEqual([1, 2]);
    expect(reported).toEqual([failure, failure]);
  });

  it("stop reaching a listener once it unsubscribed, even one removed during delivery", () => {
    const { events } = setUp();
    const got: string[] = [];
    let unsubscribeLater = () => {};
    const unsubscribeFirst = events.listen("x", () => {
      got.push("first");
      unsubscribeLater();
      events.listen("x", () => got.push("added during delivery"));
    });
    unsubscribeLater = events.listen("x", () => got.push("later"));
    events.deliver("x", "0");
    expect(got).toEqual(["first"]);
    unsubscribeFirst();
    unsubscribeFirst();
    got.length = 0;
    events.deliver("x", "0");
    expect(got).toEqual(["added during delivery"]);
  });

  it("keeps each subscription of the same listener apart", () => {
    const { events } = setUp();
    let calls = 0;
    const listener = () => calls++;
    const first = events.listen("x", listener);
    events.listen("x", listener);
    events.deliver("x", "0");
    first();
    events.deliver("x", "0");
    expect(calls).toBe(3);
  });

  it("reports a detail that is not JSON and calls no listener with it", () => {
    const { events, reported } = setUp();
    let called = false;
    events.listen("x", () => (called = true));
    events.deliver("x", "{not json");
    expect(called).toBe(false);
    expect(reported).toHaveLength(1);
    expect(reported[0]).toBeInstanceOf(SyntaxError);
  });

  it("refuses a listener that is not a function", () => {
    const { events } = setUp();
    expect(() => events.listen("x", "nope" as never)).toThrow(
      "The listener of host event x is not a function",
    );
  });
});
