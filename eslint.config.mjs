// The page's layer rules: which folder may use which library, and who may
// reach the host. `make lint` runs them over page/src.
import tsParser from "@typescript-eslint/parser";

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
  regex: "^(?!\\./)|(^|/)\\.\\.(/|$)",
  message: "page/src/core/ imports only from page/src/core/ (it runs without a page or libraries).",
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
    rules: {
      ...restrictImports(PDFJS, PDF_LIB),
      "no-restricted-syntax": [
        "error",
        NO_DYNAMIC_IMPORT,
        { selector: "Identifier[name='__velloriaShell']", message: HOST_MESSAGE },
        { selector: "Literal[value='__velloriaShell']", message: HOST_MESSAGE },
        { selector: "TemplateElement[value.cooked=/__velloriaShell/]", message: HOST_MESSAGE },
      ],
    },
  },
  { files: ["page/src/view/**/*.ts"], rules: restrictImports(PDF_LIB) },
  { files: ["page/src/output/**/*.ts"], rules: restrictImports(PDFJS) },
  { files: ["page/src/core/**/*.ts"], rules: restrictImports(OUTSIDE_CORE) },
  {
    files: ["page/src/bridge.ts"],
    rules: { "no-restricted-syntax": ["error", NO_DYNAMIC_IMPORT] },
  },
];
