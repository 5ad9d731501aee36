#!/usr/bin/env bash
# Runs every benchmark and prints its table. Usage: bench/run.sh [host build folder]
# Figures from a shared or loaded machine are indicative only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/default}
cd "$root"

echo "== Start-up: exec to page script, peak memory of the process tree"
node bench/startup/startup.mjs "$build"
echo
echo "== Bridge: read_file and write_file through the real program"
bash bench/bridge/run.sh "$build"
echo
echo "== Fonts: first font_faces + font_face per script, then repeated font_faces"
bash bench/fonts/run.sh
echo
echo "== Opening: first page drawn and all pages laid out, by page count (Chromium, then the program)"
VELLORIA_BUILD="$build" npx vitest run --config bench/open/vitest.config.ts bench/open/open.bench.ts bench/open/program.bench.ts
echo
echo "== Zoom: a step's page-thread work and redraw, a resize's relayout, memory at 400 % (Chromium, then the program)"
VELLORIA_BUILD="$build" npx vitest run --config bench/open/vitest.config.ts bench/open/zoom.bench.ts bench/open/zoomProgram.bench.ts
echo
echo "== Saving: compose, serialise, bridge and write, by page count"
npx vitest run --config bench/save/vitest.config.ts
echo
echo "== Signing: the live stroke's page-thread work per pointer move, paper removal of a 12-MP photo (Chromium, then the program)"
VELLORIA_BUILD="$build" npx vitest run --config bench/sign/vitest.config.ts
echo
echo "== Repair: opened by pdf.js, prepared by qpdf, saved by pdf-lib, protection kept"
bash bench/repair/run.sh
echo
echo "== History: undo and redo steps, writing the recovery journal of 50 texts"
npx vitest run --config bench/history/vitest.config.ts
echo
echo "== Fields: page-thread work per keystroke in a text field"
npx vitest run --config bench/fields/vitest.config.ts
