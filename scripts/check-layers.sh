#!/usr/bin/env bash
# The host's folders point one way: app/ puts the features together, each
# feature builds on shell/, and shell/ knows no feature. Run by `make lint`.
set -euo pipefail
cd "$(dirname "$0")/.."
features='files|arrivals|recovery|fonts|pdf'
found=$(git grep -nE "#include \"($features|app)/" -- src/shell || true)
found+=$(git grep -nE '#include "app/' -- src/files src/arrivals src/recovery src/fonts src/pdf || true)
if [ -n "$found" ]; then
  printf '%s\n' "$found"
  echo "check-layers: src/shell/ includes a feature or src/app/, or a feature includes src/app/" >&2
  exit 1
fi
