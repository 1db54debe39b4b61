#!/usr/bin/env bash
# Vorlane build entry point.
#   ./build.sh deps    install every Debian package the project needs (only what is missing)
#   ./build.sh build   configure and build into build/
#   ./build.sh test    deps, configure, build and run every test
#   ./build.sh demo    deps, build the programs the demo needs, and play the demo project full screen
#                      (made when missing, else kept with its edits; VORLANE_DEMO_FRESH=1 makes it again)
#   ./build.sh editor  deps, build the editors, and open the demo project in Ardentor (its vlndb on
#                      port 3307, stopped when Ardentor ends; the demo is made when missing)
#   ./build.sh asan    configure and build with address and undefined-behaviour sanitizers into
#                      build-asan/, benchmarks left out (VORLANE_JOBS sets the parallel jobs;
#                      bench/sanitize_tests.sh runs the tests)
# VORLANE_WERROR=1 makes compiler warnings errors (CI sets it).
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD=${VORLANE_BUILD_DIR:-$ROOT/build}

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-webengine-dev qt6-webchannel-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-x
  libcurl4-openssl-dev libsqlite3-dev libjpeg62-turbo-dev zlib1g-dev libzip-dev libcrypt-dev libssl-dev
  libasound2-dev libxcb1-dev libxcb-shm0-dev libxfixes-dev libxss-dev libharfbuzz-dev libfribidi-dev libfontconfig-dev
  fonts-liberation2 fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
  xvfb x11-utils xdotool icewm openbox tint2 fluxbox libgl1-mesa-dri
  python3
)

deps() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  # npm fetches Ruffle; Debian ships it apart from nodejs (other node builds bring their own).
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  ruffle
}

# Ruffle, the Flash player that the Flash items run in a web page: the version and integrity hash
# pinned in platform/flash/ruffle/package-lock.json, installed into .cache/ruffle (the build copies
# its files beside the programs).
ruffle() {
  local src="$ROOT/platform/flash/ruffle" dst="$ROOT/.cache/ruffle"
  if [ -f "$dst/package-lock.json" ] && cmp -s "$src/package-lock.json" "$dst/package-lock.json" \
     && [ -f "$dst/node_modules/@ruffle-rs/ruffle/ruffle.js" ]; then
    return 0
  fi
  mkdir -p "$dst"
  cp "$src/package.json" "$src/package-lock.json" "$dst/"
  (cd "$dst" && npm ci --ignore-scripts --no-audit --no-fund)
}

# ccache: paths relative to the tree, so a fresh clone hits the cache, and sloppiness that lets
# it cache units built with the precompiled header.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

configure() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${VORLANE_BUILD_TYPE:-RelWithDebInfo}" \
    -DVLN_WERROR="${VORLANE_WERROR:-OFF}" >/dev/null
}

build() {
  configure
  cmake --build "$BUILD" -j"$(nproc)"
}

run_tests() {
  deps
  build
  cd "$BUILD"
  ctest --output-on-failure -j"$(nproc)" --timeout 300
}

# A demo already playing holds this lock (run-demo.sh takes it): refuse before building.
refuse_while_demo_plays() {
  local home=${VORLANE_DEMO_HOME:-$BUILD/demo-home}
  if [ -e "$home/demo.lock" ] && ! flock -n "$home/demo.lock" true; then
    echo "A demo is already playing from $home; stop it first (close the player's window or Ctrl+C in its terminal)." >&2
    exit 1
  fi
}

demo() {
  refuse_while_demo_plays
  deps
  configure
  # Only what the demo runs: the server, the demo maker, the player, the feed helper and the
  # slide-show plug-in (with the libraries they need).
  cmake --build "$BUILD" -j"$(nproc)" --target vlndb vln_mkdemo Playnor Feedorn Slidane
  if [ -x "$ROOT/resources/demo/run-demo.sh" ]; then
    exec "$ROOT/resources/demo/run-demo.sh" "$BUILD"
  fi
  echo "The demo project is not built yet: the player comes with a later change." >&2
  exit 1
}

editor() {
  refuse_while_demo_plays
  deps
  configure
  # The editor with what it starts: the script editor, the preview player, the feed helper, the
  # slide-show plug-in; the server and the demo maker.
  cmake --build "$BUILD" -j"$(nproc)" --target vlndb vln_mkdemo Ardentor Scrivane Playnor Feedorn Slidane vlnrun vln_adduser
  exec "$ROOT/resources/demo/run-demo.sh" --editor "$BUILD"
}

sanitize_build() {
  BUILD=${VORLANE_BUILD_DIR:-$ROOT/build-asan}
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${VORLANE_BUILD_TYPE:-RelWithDebInfo}" \
    -DVORLANE_SANITIZE=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
  cmake --build "$BUILD" -j"${VORLANE_JOBS:-$(nproc)}"
}

case "${1:-}" in
  deps) deps ;;
  build) deps; build ;;
  test) run_tests ;;
  demo) demo ;;
  editor) editor ;;
  asan) deps; sanitize_build ;;
  *) echo "usage: $0 deps|build|test|demo|editor|asan" >&2; exit 2 ;;
esac
