#!/usr/bin/env bash
# Installs everything the project needs: Debian packages (apt) and the page's
# npm packages (from the committed lock file). Safe to run again: it only
# installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  # host build
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  googletest libgtest-dev
  # the font service: lookup, shaping, bidi, subsetting; hb-shape as the tests' oracle
  libharfbuzz-dev libfontconfig-dev libfribidi-dev libharfbuzz-bin
  # font programs leave the host compressed as PDF streams hold them
  zlib1g-dev
  # faces for every script a text item may hold (Helvetica's stand-in, CJK, the rest)
  fonts-urw-base35 fonts-noto-core fonts-noto-cjk
  # handwriting styles for typed signatures (Z003 is in fonts-urw-base35); every one
  # may be embedded in a PDF: OFL-1.1, and the URW fonts' embedding exception
  fonts-kaushanscript fonts-dancingscript
  # fuzzing and sanitizers (clang's libFuzzer)
  clang-14 libclang-rt-14-dev
  # page build and page tests
  nodejs npm chromium
  # the real program under a virtual display, driven through accessibility
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi python3-gi
  xdotool x11-utils imagemagick fonts-liberation2 fonts-dejavu-core
  # independent checks of saved documents, and benchmark anchors
  poppler-utils qpdf mupdf-tools
  # repair, decryption and re-encryption of documents in the host
  libqpdf-dev
  # checks of the desktop entry and the software-centre description
  desktop-file-utils appstream
)

missing=()
for pkg in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
# Node and npm may come from elsewhere than Debian; only ask apt when they are absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# npm packages, exactly as locked; skipped when the lock file has not changed since.
stamp=node_modules/.install-stamp
if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
  npm ci --no-audit --no-fund
  touch "$stamp"
fi
