// The page's folder rules: which folder may use which library and which other
// folder, that core/ and each feature's model/ stay pure, and who may reach
// the host. `make lint` runs them over page/src.
import tsParser from "@typescript-eslint/parser";
import importX from "eslint-plugin-import-x";

const PDFJS = {
  regex: "^pdfjs-dist(/|$)",
  message: "pdf.js is used under page/src/view/ only; ask the view for what it knows.",
};
const PDF_LIB = {
  regex: "^(pdf-lib|@pdf-lib/[^/]+)(/|$)",
  message: "pdf-lib is used under page/src/output/ only; hand the output plain data.",
};
const OUTSIDE_CORE = {
  // The core is one flat folder: "./name" stays in it; a package, or a path
  // that starts elsewhere or climbs out, leaves it.
  regex: "^(?!\\./[^/]+$)",
  message: "page/src/core/ imports only from page/src/core/ (it runs without a page or libraries).",
};

/** The page's feature folders; each may keep its pure modules in a model/ of its own. */
const FEATURES = ["view", "overlay", "output", "recovery", "sign"];

/** Which feature folders each one must not import from: the view is the base
 * the others build on, and the others meet only through the context and its
 * events (an output that reached into the overlay's elements would read the
 * items a second way). */
const SEPARATE_FROM = {
  view: ["overlay", "output", "recovery", "sign"],
  overlay: ["output", "recovery", "sign"],
  output: ["overlay", "recovery", "sign"],
  recovery: ["overlay", "output", "sign"],
  // The Sign panel makes a signature; main.ts hands it to the overlay to place.
  sign: ["view", "overlay", "output", "recovery"],
};

/** A feature's model: flat, pure, and built on the core alone. */
function outsideModel(feature) {
  return {
    regex: "^(?!(\\./|\\.\\./\\.\\./core/)[^/]+$)",
    message: `page/src/${feature}/model/ imports only from itself and page/src/core/ (it runs without a page or libraries).`,
  };
}

/** Another feature's model, seen from a feature folder's own files. */
function otherModels(feature) {
  return {
    regex: `^\\.\\./(?!${feature}/)[^/]+/model(/|$)`,
    message: `A feature's model/ serves that feature alone; move what page/src/${feature}/ shares with it to page/src/core/.`,
  };
}

/** The feature folders `feature` must not import from. */
function separateFolders(feature) {
  return SEPARATE_FROM[feature].map((other) => ({
    regex: `^\\.\\./${other}(/|$)`,
    message: `page/src/${feature}/ does not import from page/src/${other}/: take what it needs through the context (page/src/context.ts) or its events.`,
  }));
}

/** The libraries each feature folder may not use. */
const LIBRARIES_BARRED = {
  view: [PDF_LIB],
  overlay: [PDFJS, PDF_LIB],
  output: [PDFJS],
  recovery: [PDFJS, PDF_LIB],
  sign: [PDFJS, PDF_LIB],
};

const TOP_LEVEL_MODELS = {
  // main.ts and the shared modules beside it use a feature through its own files.
  regex: "^\\./[^/]+/model(/|$)",
  message: "A feature's model/ serves that feature alone; move what is shared to page/src/core/.",
};

/** The import rule of one folder: every pattern it must not import. */
function restrictImports(...patterns) {
  return { "no-restricted-imports": ["error", { patterns }] };
}

const HOST_MESSAGE = "Only page/src/bridge.ts reaches the host; call its functions instead.";
const NO_DYNAMIC_IMPORT = {
  // An import the import rules cannot see.
  selector: "ImportExpression",
  message: "Import statically, so the layer rules can see what each folder uses.",
};

export default [
  {
    files: ["page/src/**/*.ts"],
    languageOptions: { parser: tsParser, sourceType: "module" },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    plugins: { "import-x": importX },
    settings: {
      "import-x/parsers": { "@typescript-eslint/parser": [".ts"] },
      "import-x/resolver": { node: { extensions: [".ts", ".js"] } },
    },
    rules: {
      // No circle of imports, type-only ones included: a feature's files build
      // on each other in one direction, and what must call back goes through
      // the context's events or an interface handed in by main.ts.
      "import-x/no-cycle": ["error", { includeTypes: true, ignoreExternal: true }],
      ...restrictImports(PDFJS, PDF_LIB, TOP_LEVEL_MODELS),
      "no-restricted-syntax": [
        "error",
        NO_DYNAMIC_IMPORT,
        { selector: "Identifier[name='__velloriaShell']", message: HOST_MESSAGE },
        { selector: "Literal[value='__velloriaShell']", message: HOST_MESSAGE },
        { selector: "TemplateElement[value.cooked=/__velloriaShell/]", message: HOST_MESSAGE },
      ],
    },
  },
  ...FEATURES.map((feature) => ({
    files: [`page/src/${feature}/**/*.ts`],
    rules: restrictImports(
      ...LIBRARIES_BARRED[feature],
      otherModels(feature),
      ...separateFolders(feature),
    ),
  })),
  ...FEATURES.map((feature) => ({
    files: [`page/src/${feature}/model/**/*.ts`],
    rules: restrictImports(outsideModel(feature)),
  })),
  { files: ["page/src/core/**/*.ts"], rules: restrictImports(OUTSIDE_CORE) },
  {
    files: ["page/src/bridge.ts"],
    rules: { "no-restricted-syntax": ["error", NO_DYNAMIC_IMPORT] },
  },
];
