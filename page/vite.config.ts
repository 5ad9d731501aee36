import { cpSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build, defineConfig, minify, type Plugin } from "vite";
import { patchPdfWorker } from "./vite/pdfWorkerPatch";

const here = dirname(fileURLToPath(import.meta.url));
const outDir = resolve(here, "../build/page-dist");
const pdfjsRoot = resolve(here, "../node_modules/pdfjs-dist");

/** pdf.js's optional resources, which it fetches at run time when a document
 * needs them: character maps (CJK text), standard font data (non-embedded
 * standard fonts), decoder modules (JPEG 2000, JBIG2) and colour profiles. */
export const PDFJS_RESOURCE_DIRS = ["cmaps", "standard_fonts", "wasm", "iccs"];

function pdfjsResources(): Plugin {
  return {
    name: "velloria-pdfjs-resources",
    apply: "build",
    closeBundle() {
      for (const dir of PDFJS_RESOURCE_DIRS) {
        cpSync(resolve(pdfjsRoot, dir), resolve(outDir, "pdfjs", dir), { recursive: true });
      }
      // The host's build regenerates its asset table when this stamp changes.
      mkdirSync(outDir, { recursive: true });
      writeFileSync(resolve(outDir, ".build-stamp"), `${Date.now()}\n`);
    },
  };
}

/** The scripts the host runs in every page before the page's own (shell/),
 * each built alone as a classic script into a folder of the built page that
 * the host embeds as text and never serves. */
export const PAGE_START_DIR = ".page-start";
const PAGE_START_SCRIPTS = ["bridge", "dialog", "opener"];

function pageStartScripts(): Plugin {
  return {
    name: "velloria-page-start-scripts",
    apply: "build",
    async closeBundle() {
      for (const name of PAGE_START_SCRIPTS) {
        await build({
          configFile: false,
          logLevel: "warn",
          root: here,
          publicDir: false,
          build: {
            outDir: resolve(outDir, PAGE_START_DIR),
            emptyOutDir: false,
            target: "es2022",
            // Read in the web inspector as written; they are small.
            minify: false,
            sourcemap: false,
            lib: {
              entry: resolve(here, "shell", `${name}.ts`),
              formats: ["iife"],
              name: `velloria_${name}`,
              fileName: () => `${name}.js`,
            },
          },
        });
      }
    },
  };
}

/** pdf.js's worker is taken unminified, changed (see pdfWorkerPatch.ts) and
 * minified here, keeping its function and class names as pdf.js's own build
 * does. */
function pdfjsWorker(): Plugin {
  return {
    name: "velloria-pdfjs-worker",
    apply: "build",
    async generateBundle(_options, bundle) {
      const worker = Object.values(bundle).find(
        (file) =>
          file.type === "asset" &&
          file.originalFileNames.some((name) => name.endsWith("pdfjs-dist/build/pdf.worker.mjs")),
      );
      if (!worker || worker.type !== "asset") {
        this.error("pdf.js's worker is not among the page's assets");
      }
      const source = patchPdfWorker(String(worker.source));
      const result = await minify(worker.fileName, source, {
        compress: true,
        mangle: { keepNames: true },
        module: true,
      });
      if (result.errors.length > 0) this.error(result.errors.map((e) => e.message).join("\n"));
      worker.source = result.code;
    },
  };
}

export default defineConfig({
  root: here,
  base: "/",
  publicDir: false,
  build: {
    outDir,
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    modulePreload: { polyfill: false },
  },
  plugins: [pdfjsWorker(), pageStartScripts(), pdfjsResources()],
});
