// Remembered host answers: asked once per distinct request, shared while on
// the way, forgotten when they fail or fall out of the last few.
import { expect, it } from "vitest";
import { rememberAnswers } from "../../page/src/core/recentAnswers";

function counting() {
  const asked: string[] = [];
  let fail = false;
  const ask = async (request: { text: string; faces?: string[] }) => {
    asked.push(JSON.stringify(request));
    await Promise.resolve();
    if (fail) throw new Error("host gone");
    return { echo: request.text };
  };
  return { asked, ask, failNext: (f: boolean) => (fail = f) };
}

it("asks once for the same request, whether its answer is on the way or in", async () => {
  const host = counting();
  const ask = rememberAnswers(host.ask, 4);
  const [a, b] = await Promise.all([ask({ text: "中文" }), ask({ text: "中文" })]);
  expect(await ask({ text: "中文" })).toBe(a);
  expect(b).toBe(a);
  await ask({ text: "中文", faces: ["f1"] }); // another request
  expect(host.asked).toEqual(['{"text":"中文"}', '{"text":"中文","faces":["f1"]}']);
});

it("forgets a failed answer, so asking again reaches the host", async () => {
  const host = counting();
  const ask = rememberAnswers(host.ask, 4);
  host.failNext(true);
  await expect(ask({ text: "x" })).rejects.toThrow("host gone");
  host.failNext(false);
  expect(await ask({ text: "x" })).toEqual({ echo: "x" });
  expect(host.asked).toHaveLength(2);
});

it("keeps the most recently used answers up to the limit", async () => {
  const host = counting();
  const ask = rememberAnswers(host.ask, 2);
  await ask({ text: "a" });
  await ask({ text: "b" });
  await ask({ text: "a" }); // a is now the most recent
  await ask({ text: "c" }); // b goes
  host.asked.length = 0;
  await ask({ text: "a" });
  await ask({ text: "c" });
  expect(host.asked).toEqual([]);
  await ask({ text: "b" });
  expect(host.asked).toEqual(['{"text":"b"}']);
});
