// The page's calls to the host in the real program (test host): the native
// dialogs answered by typing, the two file commands byte for byte on files
// chosen in those dialogs, refused and failing calls, events from the host,
// and key presses and drops that must change nothing.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, rmdirSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  answerFileDialog,
  cancelFileDialog,
  chooseInDialog,
  dialogListedNames,
  proposedSaveName,
  showFolderInDialog,
} from "./dialogs";
import { type App, WINDOW_TITLE, button, desktopSkipReason, launchApp } from "./driver";
import { FixtureDir, makePdf } from "./fixtures";
import { poll } from "./process";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop bridge tests skipped: ${skip}`);

/** A page-side call through the shell's invoke function; settles as {value} or {error}. */
const invokeJs = (command: string, args: unknown) =>
  `try { const v = await window.__velloriaShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}); ` +
  `return { value: v instanceof ArrayBuffer ? Array.from(new Uint8Array(v)) : v }; } ` +
  `catch (e) { return { error: typeof e === "string" ? e : String(e) }; }`;

type Settled = { value?: unknown; error?: string };

describe.skipIf(!!skip)("the page's calls to the host in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  let pdfPath = "";

  beforeAll(async () => {
    pdfPath = dir.write("Claim.PDF", await makePdf(1));
    app = await launchApp({ testHost: true });
  });
  afterAll(async () => {
    await app?.dispose();
    dir.remove();
  });

  // The second name has blanks and letters outside ASCII, which travel as UTF-8
  // both ways (dialog answer, then read_file).
  it.each(["Claim.PDF", "Fördrag über 2024 — копия.pdf"])(
    "asks for the open dialog and gets the typed path %s, whose bytes read back",
    async (name) => {
      const path = name === "Claim.PDF" ? pdfPath : dir.write(name, readFileSync(pdfPath));
      const answer = app.eval<Settled>(
        invokeJs("plugin:dialog|open", {
          options: { multiple: false, filters: [{ name: "PDF", extensions: ["pdf"] }] },
        }),
      );
      await answerFileDialog(app, path, "open");
      expect(await answer).toEqual({ value: path });
      const read = await app.eval<Settled>(invokeJs("read_file", { path }));
      expect(Buffer.from(read.value as number[]).equals(readFileSync(pdfPath))).toBe(true);
    },
  );

  it("lists PDFs with the extension in any case under the PDF filter, and nothing else", async () => {
    dir.write("notes.txt", "not a PDF");
    dir.write("lower.pdf", readFileSync(pdfPath));
    const answer = app.eval<Settled>(
      invokeJs("plugin:dialog|open", {
        options: { multiple: false, filters: [{ name: "PDF", extensions: ["pdf"] }] },
      }),
    );
    try {
      // Path completion can swallow the Return that opens the folder: go there again
      // when its files do not show.
      let listed: string[] | null = null;
      for (let attempt = 0; attempt < 3 && listed === null; attempt++) {
        await showFolderInDialog(app, dir.path);
        listed = await poll(
          async () => {
            const names = await dialogListedNames(app);
            return names.includes("lower.pdf") ? names : null;
          },
          6000,
          "the fixture folder in the dialog's list",
        ).catch(() => null);
      }
      expect(listed).toContain("Claim.PDF");
      expect(listed).not.toContain("notes.txt");
    } finally {
      // Always answer the dialog, or the page's call (and every later one) stays pending.
      await cancelFileDialog(app);
    }
    expect(await answer).toEqual({ value: null });
  });

  it("answers null when the open dialog is cancelled", async () => {
    const answer = app.eval<Settled>(
      invokeJs("plugin:dialog|open", { options: { multiple: false } }),
    );
    await cancelFileDialog(app);
    expect(await answer).toEqual({ value: null });
  });

  it("asks for the save dialog with a proposed name and gets the path typed into it", async () => {
    const proposed = dir.file("Claim-completed.pdf");
    const answer = app.eval<Settled>(
      invokeJs("plugin:dialog|save", {
        options: { defaultPath: proposed, filters: [{ name: "PDF", extensions: ["pdf"] }] },
      }),
    );
    expect(await proposedSaveName(app)).toBe("Claim-completed.pdf");
    const chosen = dir.file("chosen.pdf");
    await answerFileDialog(app, chosen, "save");
    expect(await answer).toEqual({ value: chosen });
  });

  it("reads a file and gets exactly its bytes", async () => {
    const bytes = Buffer.from([...Array.from({ length: 256 }, (_, i) => i), 0, 255, 10, 13]);
    const path = dir.write("all-bytes.bin", bytes);
    await chooseInDialog(app, path, "open");
    expect(await app.eval<Settled>(invokeJs("read_file", { path }))).toEqual({ value: [...bytes] });
    // A real document too, as the opening action reads it.
    const pdf = await app.eval<Settled>(invokeJs("read_file", { path: pdfPath }));
    expect(Buffer.from(pdf.value as number[]).equals(readFileSync(pdfPath))).toBe(true);
  });

  it("writes a file identical to the bytes sent", async () => {
    const contents = [...Array.from({ length: 256 }, (_, i) => 255 - i), 0, 0, 37];
    const path = dir.file("written.bin");
    await chooseInDialog(app, path, "save");
    expect(await app.eval<Settled>(invokeJs("write_file", { path, contents }))).toEqual({
      value: null,
    });
    expect([...readFileSync(path)]).toEqual(contents);
  });

  // A saved document is a long list of numbers; the bridge encodes long lists by
  // a faster path than JSON.stringify, which must give the host the same JSON.
  // (Bad arguments are refused before the path is looked at: those paths were
  // never chosen.)
  it.each([
    ["every value", null, ""],
    ["an element of 256", 256, "invalid args `contents` for command `write_file`: "],
    ["an element of 1.5", 1.5, "invalid args `contents` for command `write_file`: "],
  ])("writes a long list of bytes with %s as the host reads it", async (_label, bad, error) => {
    const path = dir.file(`long-${String(bad)}.bin`);
    if (bad === null) await chooseInDialog(app, path, "save");
    const body =
      `const contents = Array.from({ length: 300000 }, (_, i) => (i * 7919 + (i >> 8)) & 255); ` +
      `if (${JSON.stringify(bad)} !== null) contents[200000] = ${JSON.stringify(bad)}; ` +
      `try { return { value: await window.__velloriaShell.invoke("write_file", ` +
      `{ path: ${JSON.stringify(path)}, contents }) }; } ` +
      `catch (e) { return { error: String(e) }; }`;
    const settled = await app.eval<Settled>(body);
    if (bad === null) {
      expect(settled).toEqual({ value: null });
      const written = readFileSync(path);
      expect(written.length).toBe(300000);
      expect(written.every((b, i) => b === ((i * 7919 + (i >> 8)) & 255))).toBe(true);
    } else {
      expect(settled.error?.startsWith(error)).toBe(true);
      expect(existsSync(path)).toBe(false);
    }
  });

  // A save hands the document's bytes over as a Uint8Array, of any length;
  // each replaces the one file chosen for them.
  const bytesPath = () => dir.file("bytes.bin");
  it.each([0, 1, 300, 300000])(
    "writes a file identical to a Uint8Array of %i bytes",
    async (length) => {
      const path = bytesPath();
      if (length === 0) await chooseInDialog(app, path, "save");
      const body =
        `const contents = new Uint8Array(${length}); ` +
        `for (let i = 0; i < contents.length; i++) contents[i] = (i * 7919 + (i >> 8)) & 255; ` +
        `return await window.__velloriaShell.invoke("write_file", ` +
        `{ path: ${JSON.stringify(path)}, contents });`;
      expect(await app.eval(body)).toBeNull();
      const written = readFileSync(path);
      expect(written.length).toBe(length);
      expect(written.every((b, i) => b === ((i * 7919 + (i >> 8)) & 255))).toBe(true);
    },
  );

  it("hands a host event to the page's listeners with its detail, past one that throws", async () => {
    await app.eval(
      `const shell = window.__velloriaShell; ` +
        `const seen = (window.__hostEvents = { got: [], errors: [] }); ` +
        `window.addEventListener("error", (e) => seen.errors.push(String(e.error && e.error.message))); ` +
        `shell.listen("file-dropped", () => { throw new Error("listener broke"); }); ` +
        `const gone = shell.listen("file-dropped", (d) => seen.got.push(["unsubscribed", d])); ` +
        `gone(); ` +
        `seen.arrived = new Promise((resolve) => shell.listen("file-dropped", (d) => ` +
        `{ seen.got.push(["listener", d]); resolve(); })); ` +
        `return true;`,
    );
    const detail = {
      paths: ["/home/ana/Fördrag über 2024 — копия.pdf"],
      note: 'quote " line\u2028break \\ end',
      at: [12.5, -3],
    };
    await app.emitEvent("close-requested", null);
    await app.emitEvent("file-dropped", detail);
    expect(
      await app.eval(
        "await window.__hostEvents.arrived; const { got, errors } = window.__hostEvents; return { got, errors };",
      ),
    ).toEqual({ got: [["listener", detail]], errors: ["listener broke"] });
  });

  it.each([
    [
      "a refused facility",
      "plugin:dialog|confirm",
      { message: "x" },
      "Command plugin:dialog|confirm not allowed by ACL",
    ],
    [
      "a name with a trailing blank",
      "read_file ",
      { path: "/etc/hostname" },
      "Command read_file  not found",
    ],
    ["a name in capitals", "READ_FILE", { path: "/etc/hostname" }, "Command READ_FILE not found"],
    [
      "a file nobody chose",
      "read_file",
      { path: "/etc/hostname" },
      "Path not allowed: /etc/hostname",
    ],
    [
      "a missing file nobody chose",
      "read_file",
      { path: "/nonexistent/velloria/x.pdf" },
      "Path not allowed: /nonexistent/velloria/x.pdf",
    ],
    ["a directory nobody chose", "read_file", { path: "/tmp" }, "Path not allowed: /tmp"],
  ])("rejects %s with the exact error text", async (_label, command, args, text) => {
    expect(await app.eval<Settled>(invokeJs(command, args))).toEqual({ error: text });
  });

  // What a chosen file can turn into before the page reads it: each gets the
  // system's own words, and nothing blocks on a pipe.
  it("reads a chosen file that went missing, became a folder or a named pipe, with the exact error text", async () => {
    const path = dir.write("changing.pdf", readFileSync(pdfPath));
    await chooseInDialog(app, path, "open");
    const read = () => app.eval<Settled>(invokeJs("read_file", { path }));
    rmSync(path);
    expect(await read()).toEqual({ error: "No such file or directory (os error 2)" });
    mkdirSync(path);
    expect(await read()).toEqual({ error: "Is a directory (os error 21)" });
    rmdirSync(path);
    execFileSync("mkfifo", [path]);
    expect(await read()).toEqual({ error: `Not a regular file: ${path} is a named pipe` });
    rmSync(path);
  });

  it("refuses to write a file chosen to open, or to read one chosen to save, and changes neither", async () => {
    const before = readFileSync(pdfPath);
    expect(
      await app.eval<Settled>(invokeJs("write_file", { path: pdfPath, contents: [1, 2, 3] })),
    ).toEqual({ error: `Path not allowed: ${pdfPath}` });
    expect(readFileSync(pdfPath).equals(before)).toBe(true);
    const written = dir.file("written.bin");
    const saved = readFileSync(written);
    expect(await app.eval<Settled>(invokeJs("read_file", { path: written }))).toEqual({
      error: `Path not allowed: ${written}`,
    });
    expect(readFileSync(written).equals(saved)).toBe(true);
  });

  it("does not zoom the page on Ctrl+plus, Ctrl+minus or Ctrl+0", async () => {
    const measure = () =>
      app.eval<number[]>(
        "return [window.devicePixelRatio, window.visualViewport ? window.visualViewport.scale : 1, document.documentElement.clientWidth, document.getElementById('open-btn').getBoundingClientRect().width]",
      );
    const before = await measure();
    const button1 = (await app.waitFor(button("Open PDF…"))).extents;
    await app.eval(
      "window.__keysSeen = []; window.addEventListener('keydown', (e) => window.__keysSeen.push(e.key), true); return true",
    );
    await app.focusWindow();
    await app.key("ctrl+plus", "ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0", "ctrl+plus", "x");
    // The last key reaching the page shows that the keys before it were handled.
    const seen = await app.eval<string[]>(
      "for (let i = 0; i < 200 && !window.__keysSeen.includes('x'); i++) await new Promise((r) => setTimeout(r, 25)); return window.__keysSeen",
    );
    expect(seen).toContain("x");
    expect(await measure()).toEqual(before);
    expect((await app.waitFor(button("Open PDF…"))).extents).toEqual(button1);
  });

  // A PDF dropped opens (drops.test.ts); a link, or a file that is neither a
  // PDF nor a picture, is ignored and never reaches the page.
  it.each([
    ["a link", () => ["--uri", "https://example.com/elsewhere.html"]],
    ["a file that is no PDF", () => [dir.write("notes.pdf", "just some words\n")]],
  ])("ignores %s dropped on the window", async (_name, offer) => {
    await app.eval(
      "window.__dropsSeen = []; for (const t of ['dragenter', 'drop']) window.addEventListener(t, (e) => window.__dropsSeen.push(t), true); return true",
    );
    const href = await app.eval<string>("return location.href");
    const ended = await app.dropOffer(offer(), 600, 450);
    expect(ended).toMatch(/^DROPPED/);
    // Give a navigation the drop could start the time of two frames, then look.
    await app.eval(
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true",
    );
    expect(await app.eval<string>("return location.href")).toBe(href);
    expect(await app.eval<string[]>("return window.__dropsSeen")).toEqual([]);
    // The start screen is still what the user sees: laid out, with a size, and
    // neither hidden by its style nor covered (the page hides it by style, not
    // by the hidden attribute).
    expect(
      await app.eval<boolean>(
        "const e = document.getElementById('empty-state'); const r = e.getBoundingClientRect(); " +
          "const s = getComputedStyle(e); " +
          "return !!document.getElementById('open-btn') && s.display !== 'none' && s.visibility === 'visible' && " +
          "r.width > 0 && r.height > 0 && e.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2))",
      ),
    ).toBe(true);
    expect(await app.eval<number>("return document.querySelectorAll('.page').length")).toBe(0);
    expect(await app.windowName()).toBe(WINDOW_TITLE);
    await app.waitFor(button("Open a PDF…", { states: ["showing"] }));
  });

  it("ends with status 0 when its window is closed and leaves no process behind", async () => {
    const report = await app.close();
    expect(report.code).toBe(0);
    expect(report.leftovers).toEqual([]);
  });
});
