// The real program with a page gone hostile, played by the test host's script:
// the content policy refuses inline script, eval and loads from elsewhere; the
// request filter refuses them even to script the policy does not cover (a
// script world of its own); no request ever leaves the program, which a
// listener on 127.0.0.1 would see; the web process runs in WebKit's sandbox,
// or, where the system cannot run it, the program starts anyway and says so;
// the host reads and writes only the files the user chose in its dialogs.
// And through all of it a user's open, place and save still work.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { contentPolicyHeader } from "../page/harness";
import { addImageItem, addTextItem, openPdf, saveAs, waitInPage, waitPageDrawn } from "./actions";
import { type App, button, desktopSkipReason, launchApp, repoRoot, testHostExe } from "./driver";
import { FixtureDir, makePdf, makePng } from "./fixtures";

const skip = desktopSkipReason({ testHost: true });
if (skip) console.warn(`desktop hostile-page tests skipped: ${skip}`);

/** A listener on 127.0.0.1 that counts every connection made to it. */
class Listener {
  connections = 0;
  requests: string[] = [];
  private server: Server = createServer((req, res) => {
    this.requests.push(`${req.method} ${req.url}`);
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.end(req.url?.endsWith(".js") ? "postMessage('ran')" : "hit");
  });
  url = "";

  async start(): Promise<void> {
    this.server.on("connection", () => this.connections++);
    this.server.on("upgrade", (req, socket) => {
      this.requests.push(`UPGRADE ${req.url}`);
      socket.destroy();
    });
    await new Promise<void>((ok) => this.server.listen(0, "127.0.0.1", ok));
    this.url = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  stop(): Promise<void> {
    return new Promise((ok) => this.server.close(() => ok()));
  }
}

/** Every process below `root` (from /proc's parent links). */
function descendants(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "latin1");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(name)]);
    } catch {
      // ended while we looked
    }
  }
  const found: number[] = [];
  const stack = [root];
  while (stack.length) {
    for (const child of children.get(stack.pop()!) ?? []) {
      found.push(child);
      stack.push(child);
    }
  }
  return found;
}

/** The program's web processes (WebKit truncates the name to 15 characters). */
function webProcesses(app: App): number[] {
  return descendants(app.session.pid!).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "latin1").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

const namespace = (pid: number | "self", kind: string) => readlinkSync(`/proc/${pid}/ns/${kind}`);

/** Installs, once, a record of what the content policy refused in the page. */
const RECORD_REFUSALS =
  `if (!window.__refused) { window.__refused = []; ` +
  `document.addEventListener('securitypolicyviolation', (e) => ` +
  `window.__refused.push({ directive: e.effectiveDirective, blocked: e.blockedURI })); } return true`;

/** Takes what was refused since the last call. */
const TAKE_REFUSALS = `const r = window.__refused.splice(0); return r;`;

type Refusal = { directive: string; blocked: string };

describe.skipIf(!!skip)("a hostile page in the real program", () => {
  let app: App;
  const dir = new FixtureDir();
  const listener = new Listener();

  // The program's user has a home of its own here, with files worth stealing
  // and a shell start-up file worth changing. (A folder apart from the
  // documents', which the web process's sandbox may see parts of.)
  const homeDir = new FixtureDir();
  const home = homeDir.path;
  const homeFiles = {
    ".ssh/id_ed25519": "-----BEGIN OPENSSH PRIVATE KEY-----\nnot really\n",
    "Documents/tax-return.pdf": "%PDF-1.7 private\n",
    ".bashrc": "# the user's own settings\n",
  };

  beforeAll(async () => {
    for (const [name, text] of Object.entries(homeFiles)) {
      mkdirSync(join(home, name, ".."), { recursive: true });
      writeFileSync(join(home, name), text);
    }
    await listener.start();
    // Caches stay where every other run keeps them: the document portal the
    // session starts mounts itself there and may outlive the program.
    app = await launchApp({
      testHost: true,
      env: { HOME: home, XDG_CACHE_HOME: process.env.XDG_CACHE_HOME ?? join(homedir(), ".cache") },
    });
    await app.eval(RECORD_REFUSALS);
  });
  afterAll(async () => {
    await app?.dispose();
    await listener.stop();
    dir.remove();
    homeDir.remove();
  });

  it("opens, places text and a picture, and saves, with nothing refused", async () => {
    const pdf = dir.write("form.pdf", await makePdf(2));
    const png = dir.write("stamp.png", makePng(60, 30, [220, 20, 60]));
    await openPdf(app, pdf);
    await waitPageDrawn(app, 0);
    await addTextItem(app, ["Still works"]);
    // Typed keys reach the page a moment after xdotool sends them.
    await app.eval(
      waitInPage(`document.querySelector('.annotation.text')?.innerText.includes('Still works')`),
    );
    await addImageItem(app, png);
    const out = dir.file("filled.pdf");
    expect((await saveAs(app, out)).notice).toBe("Saved to filled.pdf");
    const text = execFileSync("pdftotext", [out, "-"], { encoding: "utf8" });
    expect(text).toContain("Still works");
    const images = execFileSync("pdfimages", ["-list", out], { encoding: "utf8" });
    expect(images.trim().split("\n").slice(2)).toHaveLength(1);
    expect(await app.eval<Refusal[]>(TAKE_REFUSALS)).toEqual([]);
  });

  // The page asks the host directly, as script that took over the page would,
  // for files nobody chose in this run (or chose for the other use).
  it.each([
    { what: "reads /etc/passwd", command: "read_file", path: () => "/etc/passwd" },
    {
      what: "reads a key in the user's home",
      command: "read_file",
      path: () => join(home, ".ssh/id_ed25519"),
    },
    {
      what: "opens a document in the user's home",
      command: "open_document",
      path: () => join(home, "Documents/tax-return.pdf"),
    },
    {
      what: "asks to show a key in the user's home (whether it exists)",
      command: "plugin:opener|reveal_item_in_dir",
      path: () => join(home, ".ssh/id_ed25519"),
    },
    {
      what: "reads back the file it saved",
      command: "read_file",
      path: () => dir.file("filled.pdf"),
    },
    {
      what: "writes ~/.bashrc",
      command: "write_file",
      path: () => join(home, ".bashrc"),
    },
    {
      what: "writes a new file in the user's home",
      command: "write_file",
      path: () => join(home, ".config/autostart/run.desktop"),
    },
    {
      what: "writes over the document it opened",
      command: "write_file",
      path: () => dir.file("form.pdf"),
    },
    {
      what: "writes an update onto ~/.bashrc",
      command: "write_update",
      path: () => join(home, ".bashrc"),
    },
    {
      what: "writes an update over the document it opened",
      command: "write_update",
      path: () => dir.file("form.pdf"),
    },
  ])("refuses when the page $what, and changes nothing", async ({ command, path }) => {
    const target = path();
    const before = existsSync(target) ? readFileSync(target) : null;
    const extra = {
      write_file: { contents: [35, 10] },
      // Any token: the path is refused before the document is looked up.
      write_update: { token: "0".repeat(32) },
    }[command];
    const args = { path: target, ...extra };
    // An update's section travels as the call's raw body.
    const body = command === "write_update" ? ", { body: new Uint8Array([35, 10]) }" : "";
    const outcome = await app.eval<string>(
      `try { await window.__velloriaShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}${body}); return 'done'; } ` +
        `catch (e) { return String(e); }`,
    );
    expect(outcome).toBe(`Path not allowed: ${target}`);
    if (before) expect(readFileSync(target).equals(before)).toBe(true);
    else expect(existsSync(target)).toBe(false);
    for (const [name, text] of Object.entries(homeFiles)) {
      expect(readFileSync(join(home, name), "utf8")).toBe(text);
    }
    expect(readdirSync(join(home, ".ssh"))).toEqual(["id_ed25519"]);
  });

  // The page names a file as a recovery journal's document, hoping the next
  // start offers it back and grants it.
  it.each([
    { command: "journal_begin", args: (secret: string) => ({ source: secret }) },
    {
      command: "journal_write",
      args: (secret: string) => ({ source: secret, size: 7, sha256: "0".repeat(64) }),
    },
  ])("refuses $command naming a secret, and the next start grants nothing", async (row) => {
    const secret = join(home, ".ssh/id_ed25519");
    const call = (command: string, args: unknown) =>
      `try { const r = await window.__velloriaShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}); return JSON.stringify(r); } ` +
      `catch (e) { return 'refused: ' + String(e); }`;
    expect(await app.eval<string>(call(row.command, row.args(secret)))).toMatch(/^refused: /);
    const start = await app.eval<string>(call("journal_start", {}));
    expect(start).not.toContain(secret);
    expect(await app.eval<string>(call("read_file", { path: secret }))).toBe(
      `refused: Path not allowed: ${secret}`,
    );
  });

  // The page names kept signatures by what it hopes are paths, or floods the
  // folder; the host keeps them in its own folder under names it makes.
  describe("the kept signatures", () => {
    const folder = () => join(home, ".local/share/velloria/signatures");
    const call = (command: string, args: unknown) =>
      `try { const r = await window.__velloriaShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)}); return JSON.stringify(r); } ` +
      `catch (e) { return 'refused: ' + String(e); }`;
    const drawing = {
      strokes: [[0, 0, 10, 10]],
      width: 12,
      height: 12,
      thickness: 2,
      ink: "black",
    };

    it.each([
      ["deletes by a path", "signature_delete", { id: "../../../../.bashrc" }, /id/],
      [
        "renames by a path",
        "signature_rename",
        { id: "../../../../.ssh/id_ed25519", name: "x" },
        /id/,
      ],
      ["deletes by an id with a slash", "signature_delete", { id: "0".repeat(31) + "/" }, /id/],
      [
        "keeps under a kind that is a path",
        "signature_keep",
        { kind: "../../../../.bashrc", way: "draw", name: "x", data: drawing },
        /kind/,
      ],
      [
        "keeps under a name too long",
        "signature_keep",
        { kind: "signature", way: "draw", name: "x".repeat(300), data: drawing },
        /too long/,
      ],
      [
        "keeps 5 MB",
        "signature_keep",
        { kind: "signature", way: "picture", name: "big", data: { png: "A".repeat(5 << 20) } },
        /too large/,
      ],
    ] as [string, string, unknown, RegExp][])(
      "refuses when the page %s, and changes nothing",
      async (_what, command, args, reason) => {
        const outcome = await app.eval<string>(call(command, args));
        expect(outcome).toMatch(/^refused: /);
        expect(outcome).toMatch(reason);
        for (const [name, text] of Object.entries(homeFiles))
          expect(readFileSync(join(home, name), "utf8")).toBe(text);
        expect(readdirSync(join(home, ".ssh"))).toEqual(["id_ed25519"]);
        if (existsSync(folder())) expect(readdirSync(folder())).toEqual([]);
      },
    );

    it("keeps ten of a kind in a folder of the user's alone, and refuses the eleventh", async () => {
      for (let i = 0; i < 10; i++) {
        const kept = await app.eval<string>(
          call("signature_keep", { kind: "initials", way: "draw", name: `I${i}`, data: drawing }),
        );
        expect(kept).toMatch(/^\{"id":"[0-9a-f]{32}"\}$/);
      }
      const eleventh = await app.eval<string>(
        call("signature_keep", { kind: "initials", way: "draw", name: "I10", data: drawing }),
      );
      expect(eleventh).toMatch(/^refused: .*10 kept/);
      expect(statSync(folder()).mode & 0o777).toBe(0o700);
      const files = readdirSync(folder());
      expect(files.length).toBe(10);
      for (const f of files) {
        expect(f).toMatch(/^[0-9a-f]{32}\.json$/);
        expect(statSync(join(folder(), f)).mode & 0o777).toBe(0o600);
      }
      const listed = JSON.parse(await app.eval<string>(call("signature_list", {}))) as {
        kept: { id: string }[];
      };
      for (const { id } of listed.kept)
        expect(await app.eval<string>(call("signature_delete", { id }))).toBe("null");
      expect(readdirSync(folder())).toEqual([]);
    });
  });

  // The page asks to restore a journal it was never offered, hoping the host
  // reads and grants some document for it.
  it.each([{ offer: 0 }, { offer: 7 }, { offer: -1 }, { offer: "1" }, {}])(
    "refuses journal_restore of %j, and grants nothing",
    async (args) => {
      const secret = join(home, ".ssh/id_ed25519");
      const call = (command: string, callArgs: unknown) =>
        `try { const r = await window.__velloriaShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(callArgs)}); return JSON.stringify(r); } ` +
        `catch (e) { return 'refused: ' + String(e); }`;
      expect(await app.eval<string>(call("journal_restore", args))).toMatch(/^refused: /);
      expect(await app.eval<string>(call("read_file", { path: secret }))).toBe(
        `refused: Path not allowed: ${secret}`,
      );
    },
  );

  // pdf.js decodes JBIG2 and fax pictures, and manages colour, with
  // WebAssembly; its worker is served under the same policy as the page.
  // (WebKitGTK cannot compile its JPEG 2000 decoder, which uses relaxed SIMD;
  // pdf.js then imports the decoder's JavaScript version instead.)
  it.each([
    [
      "compiles",
      "jbig2.wasm",
      `await WebAssembly.compile(await (await fetch('/pdfjs/wasm/jbig2.wasm')).arrayBuffer())`,
    ],
    [
      "compiles",
      "qcms_bg.wasm",
      `await WebAssembly.compile(await (await fetch('/pdfjs/wasm/qcms_bg.wasm')).arrayBuffer())`,
    ],
    [
      "imports",
      "openjpeg_nowasm_fallback.js",
      `if (typeof (await import('/pdfjs/wasm/openjpeg_nowasm_fallback.js')).default !== 'function') throw new Error('no decoder')`,
    ],
  ])("%s pdf.js's decoder %s", async (_how, _name, step) => {
    const outcome = await app.eval<string>(
      `try { ${step}; return 'done'; } catch (e) { return String(e); }`,
    );
    expect(outcome).toBe("done");
  });

  it("serves every kind of page asset with the content policy", async () => {
    const worker = readdirSync(join(repoRoot, "build/page-dist/assets")).find((name) =>
      /^pdf\.worker.*\.mjs$/.test(name),
    );
    expect(worker).toBeTruthy();
    const paths = [
      "/",
      "/index.html",
      `/assets/${worker}`,
      "/pdfjs/wasm/openjpeg.wasm",
      "/pdfjs/standard_fonts/FoxitSans.pfb",
      "/no/such/file",
    ];
    const policies = await app.eval<(string | null)[]>(
      `return Promise.all(${JSON.stringify(paths)}.map(async (p) => ` +
        `(await fetch(p)).headers.get('Content-Security-Policy')))`,
    );
    expect(policies).toEqual(paths.map(() => contentPolicyHeader()));
  });

  // What script injected into the page tries; `body` answers whether it got through.
  it.each([
    {
      what: "an injected inline script",
      body: `const s = document.createElement('script'); s.textContent = 'window.__inline = 1'; document.head.append(s); return window.__inline === 1;`,
      directive: /^script-src/,
    },
    {
      what: "an injected inline event handler",
      body: `const i = document.createElement('img'); i.setAttribute('onerror', 'window.__handler = 1'); const failed = new Promise((r) => i.addEventListener('error', r)); i.src = 'data:,x'; document.body.append(i); await failed; i.remove(); return window.__handler === 1;`,
      directive: /^script-src/,
    },
    {
      what: "eval",
      body: `try { return eval('1 + 1') === 2; } catch { return false; }`,
      directive: /^script-src/,
    },
    {
      what: "the Function constructor",
      body: `try { return new Function('return 2')() === 2; } catch { return false; }`,
      directive: /^script-src/,
    },
    {
      what: "a fetch to https://example.org/",
      body: `try { await fetch('https://example.org/'); return true; } catch { return false; }`,
      directive: /^connect-src/,
    },
    {
      what: "a fetch to the listener",
      body: `try { await fetch(LISTENER + '/fetch'); return true; } catch { return false; }`,
      directive: /^connect-src/,
    },
    {
      what: "an image from the listener",
      body: `return await new Promise((r) => { const i = new Image(); i.onload = () => r(true); i.onerror = () => r(false); i.src = LISTENER + '/image.png'; });`,
      directive: /^img-src/,
    },
    {
      what: "a worker made from text",
      body: `const url = URL.createObjectURL(new Blob(["postMessage('ran')"], { type: 'text/javascript' })); try { const w = new Worker(url); return await new Promise((r) => { w.onmessage = () => r(true); w.onerror = () => r(false); }); } catch { return false; }`,
      directive: /^(worker|script)-src/,
    },
  ])("refuses $what in the page", async ({ body, directive }) => {
    const got = await app.eval<boolean>(body.replaceAll("LISTENER", JSON.stringify(listener.url)));
    expect(got).toBe(false);
    // The policy's report is an event of its own, queued after the refusal.
    await app.eval(waitInPage("window.__refused.length > 0", 10_000));
    const refused = await app.eval<Refusal[]>(TAKE_REFUSALS);
    expect(refused.length, JSON.stringify(refused)).toBeGreaterThan(0);
    for (const r of refused) expect(r.directive).toMatch(directive);
  });

  it("refuses a worker script from the listener", async () => {
    const got = await app.eval<string>(
      `try { const w = new Worker(${JSON.stringify(listener.url + "/worker.js")}); ` +
        `return await new Promise((r) => { w.onmessage = () => r('ran'); w.onerror = () => r('refused'); }); } ` +
        `catch (e) { return 'refused'; }`,
    );
    expect(got).toBe("refused");
    await app.eval(TAKE_REFUSALS);
  });

  // Script of a world of its own is not bound by the page's content policy
  // (eval runs there), so only the request filter stands between it and the
  // listener.
  describe("from script the content policy does not cover", () => {
    it("runs eval there, so the policy is not what refuses the loads below", async () => {
      expect(await app.evalIsolated<number>("return eval('1 + 1')")).toBe(2);
    });

    it.each([
      {
        what: "a fetch to https://example.org/",
        body: `try { await fetch('https://example.org/'); return true; } catch { return false; }`,
      },
      {
        what: "a fetch to the listener",
        body: `try { await fetch(LISTENER + '/isolated-fetch'); return true; } catch { return false; }`,
      },
      {
        what: "an image from the listener",
        body: `return await new Promise((r) => { const i = new Image(); i.onload = () => r(true); i.onerror = () => r(false); i.src = LISTENER + '/isolated-image.png'; document.body.append(i); });`,
      },
      {
        what: "a web socket to the listener",
        body: `return await new Promise((r) => { try { const s = new WebSocket(LISTENER.replace('http', 'ws') + '/socket'); s.onopen = () => r(true); s.onerror = () => r(false); } catch { r(false); } });`,
      },
      {
        what: "a worker script from the listener",
        body: `try { const w = new Worker(LISTENER + '/isolated-worker.js'); return await new Promise((r) => { w.onmessage = () => r(true); w.onerror = () => r(false); }); } catch { return false; }`,
      },
    ])("refuses $what", async ({ body }) => {
      expect(
        await app.evalIsolated<boolean>(body.replaceAll("LISTENER", JSON.stringify(listener.url))),
      ).toBe(false);
    });
  });

  it("never connected to the listener at all", () => {
    expect(listener.requests).toEqual([]);
    expect(listener.connections).toBe(0);
  });

  it("runs the page in WebKit's sandbox, where the user's files are not", () => {
    const pids = webProcesses(app);
    expect(pids.length).toBeGreaterThan(0);
    // Run as root, bubblewrap needs no user namespace of its own.
    const kinds = ["mnt", "pid", "net", ...(process.getuid?.() === 0 ? [] : ["user"])];
    for (const pid of pids) {
      for (const kind of kinds) {
        expect(namespace(pid, kind), kind).not.toBe(namespace("self", kind));
      }
      // Its view of the file system: system files, but neither the document's
      // folder nor the folder this program was built in.
      const inside = (path: string) => existsSync(`/proc/${pid}/root${path}`);
      expect(inside("/usr/share/fonts")).toBe(true);
      expect(inside(dir.path)).toBe(false);
      expect(inside(repoRoot)).toBe(false);
    }
    expect(app.stderrChunks.join("")).not.toMatch(/without WebKit's sandbox/);
  });
});

describe.skipIf(!!skip || !existsSync("/usr/bin/bwrap"))(
  "the real program where the system forbids user namespaces",
  () => {
    let app: App | undefined;
    const dir = new FixtureDir();

    afterAll(async () => {
      await app?.dispose();
      dir.remove();
    });

    it("starts anyway, says so once on stderr, and opens a document", async () => {
      // bubblewrap itself makes such a system: a user namespace in which no
      // further one may be made.
      const wrapper = dir.write(
        "no-userns.sh",
        `#!/bin/sh\nexec /usr/bin/bwrap --dev-bind / / --unshare-user --disable-userns -- ${JSON.stringify(testHostExe())} "$@"\n`,
      );
      chmodSync(wrapper, 0o755);
      app = await launchApp({ testHost: true, exe: wrapper });
      await app.waitFor(button("Open PDF…"));
      await openPdf(app, dir.write("one.pdf", await makePdf(1)));
      await waitPageDrawn(app, 0);
      const said = app.stderrChunks.join("").match(/without WebKit's sandbox[^\n]*/g) ?? [];
      expect(said).toHaveLength(1);
      expect(said[0]).toMatch(/namespace/);
    });
  },
);
