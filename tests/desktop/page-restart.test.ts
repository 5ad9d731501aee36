// The web process killed, in the real program: the host lets go of the dead
// page's documents, and a file handed over while the new page loads waits for
// it and opens there.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOADED_NOTICE, clearNotice, waitNotice } from "./actions";
import { type App, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { poll } from "./process";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop page restart tests skipped: ${skip}`);

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const WEB_PROCESS = /^WebKitWebProces/;

describe.skipIf(!!skip)("the page restarted after its web process died", () => {
  const dir = new FixtureDir();
  let first = "";
  let second = "";
  let app: App;

  beforeAll(async () => {
    first = dir.write("before the crash.pdf", await makePdf(1));
    second = dir.write("during the reload.pdf", await makePdf(2));
    app = await launchApp({ testHost: true, args: ["--unique", first] });
    await waitNotice(app, new RegExp(`^${escape(LOADED_NOTICE)}$`));
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  const webProcesses = () => app.processes().filter((p) => WEB_PROCESS.test(p.comm));

  it("forgets the dead page's documents and gives a file handed over meanwhile to the new page", async () => {
    // A document the page holds, named by its token (what open_document answers first).
    const token = await app.eval<string>(
      `const reply = await window.__velloriaShell.invoke("open_document", { path: ${JSON.stringify(first)} });
       return new TextDecoder().decode(new Uint8Array(reply, 0, 32));`,
    );
    expect(token).toMatch(/^[0-9a-f]{32}$/);
    const inspect = `try {
         await window.__velloriaShell.invoke("pdf_inspect", { token: ${JSON.stringify(token)} });
         return "inspected";
       } catch (error) { return String(error); }`;
    expect(await app.eval<string>(inspect)).toBe("inspected");

    const [dead] = webProcesses();
    expect(dead).toBeDefined();
    await clearNotice(app);
    process.kill(dead!.pid, "SIGKILL");
    // The host starts the page afresh in a new web process; it is held still
    // there, so the file below is handed over before the new page can ask.
    const fresh = await poll(
      () => webProcesses().find((p) => p.pid !== dead!.pid) ?? null,
      30_000,
      "a new web process",
    );
    process.kill(fresh.pid, "SIGSTOP");
    try {
      const again = await app.startAgain(["--unique", second]);
      expect([again.code, again.stderr]).toEqual([0, ""]);
    } finally {
      process.kill(fresh.pid, "SIGCONT");
    }

    await waitNotice(app, new RegExp(`^${escape(LOADED_NOTICE)}$`));
    expect(await app.eval(`return document.getElementById("doc-name").textContent`)).toBe(
      "during the reload.pdf",
    );
    expect(await app.eval<string>(inspect)).toBe("this document is no longer open");
  });
});
