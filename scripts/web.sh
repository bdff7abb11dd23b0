#!/usr/bin/env bash
# The web build: installs Debian's emscripten (and Chromium for the browser test),
# compiles Bullet and SQLite from Debian's source packages with it, builds the game
# into build-web/site (index.html, .js, .wasm, .data) and serves that folder on
# 127.0.0.1.
#
#   scripts/web.sh            install, build, serve (PORT=8080 by default)
#   scripts/web.sh build      install and build only
#   scripts/web.sh test       install, build, and run the browser and determinism tests
#                             (the determinism test needs the native build/lifespan)
#   scripts/web.sh deps       only install and fetch what the build and test need
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${WEB_BUILD_DIR:-$ROOT/build-web}
DEPS=$BUILD/deps
MODE=${1:-serve}
JOBS=${JOBS:-8}

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

need=(emscripten dpkg-dev python3 nlohmann-json3-dev libglm-dev libstb-dev libcli11-dev fonts-dejavu-core cmake tcl gcc make)
if [ "$MODE" = test ] || [ "$MODE" = deps ]; then
  need+=(chromium)
  # A node and npm already on PATH (from any package) do.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "web: installing missing Debian packages: ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  updated=1
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source packages need a deb-src entry for the suites the machine already installs
# from; one is added beside the existing lists, only for the distribution's own suites.
fetch_source() {  # package, directory glob
  local pkg=$1 glob=$2
  if compgen -G "$DEPS/$glob" >/dev/null; then return; fi
  mkdir -p "$DEPS"
  if ! apt-get source --print-uris "$pkg" >/dev/null 2>&1; then
    add_deb_src
    "${SUDO[@]}" apt-get update -qq
  fi
  echo "web: fetching the Debian source of $pkg"
  (cd "$DEPS" && apt-get source -qq "$pkg" >/dev/null)
}
add_deb_src() {
  local codename out=/etc/apt/sources.list.d/lifespan-web-src.sources
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ -f "$out" ] && return
  echo "web: adding a deb-src entry for the $codename suites"
  {
    # deb822 stanzas of the form Types/URIs/Suites/Components.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$out" ] || continue
      awk -v cn="$codename" 'BEGIN{RS="";FS="\n"} {
        types="";uris="";suites="";comps="";signed=""
        for(i=1;i<=NF;i++){
          if($i ~ /^Types:/){types=$i} else if($i ~ /^URIs:/){uris=$i}
          else if($i ~ /^Suites:/){suites=$i} else if($i ~ /^Components:/){comps=$i}
          else if($i ~ /^Signed-By:/){signed=$i}
        }
        if(types ~ / deb( |$)/ && suites ~ (" " cn)){
          print "Types: deb-src"; print uris; print suites; print comps; if(signed!="") print signed; print ""
        }
      }' "$f"
    done
    # One-line entries of sources.list.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      grep -E "^deb[[:space:]].*[[:space:]]$codename" "$f" | sed 's/^deb /deb-src /' |
        awk '{print "Types: deb-src\nURIs: " $2 "\nSuites: " $3 "\nComponents:" substr($0, index($0,$4)-1) "\n"}' || true
    done
  } | "${SUDO[@]}" tee "$out" >/dev/null
}
fetch_source bullet "bullet-*/src"
fetch_source sqlite3 "sqlite3-*/"
BULLET_SRC=$(ls -d "$DEPS"/bullet-*/ | head -1)
SQLITE_SRC=$(ls -d "$DEPS"/sqlite3-*/ | head -1)
# SQLite's source tree makes its one-file amalgamation with host tools (and tclsh).
SQLITE_ONE=$DEPS/sqlite-amalgamation
if [ ! -f "$SQLITE_ONE/sqlite3.c" ]; then
  echo "web: making the SQLite amalgamation"
  rm -rf "$DEPS/sqlite-build" && mkdir -p "$DEPS/sqlite-build" "$SQLITE_ONE"
  (cd "$DEPS/sqlite-build" && "$SQLITE_SRC/configure" --quiet >/dev/null && make -s -j"$JOBS" sqlite3.c >/dev/null)
  cp "$DEPS/sqlite-build/sqlite3.c" "$DEPS/sqlite-build/sqlite3.h" "$SQLITE_ONE/"
fi

# The browser is driven by npm's puppeteer-core, with the system's Chromium.
NODE_DIR=$BUILD/node
if { [ "$MODE" = test ] || [ "$MODE" = deps ]; } && [ ! -d "$NODE_DIR/node_modules/puppeteer-core" ]; then
  mkdir -p "$NODE_DIR"
  (cd "$NODE_DIR" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent puppeteer-core@22)
fi
[ "$MODE" = deps ] && exit 0

# Debian's emscripten keeps its cache under /usr/share; a writable copy of the
# configuration points it into the build folder.
export EM_CACHE=$BUILD/em-cache
# The emscripten tools need Debian's node modules (acorn), which a node from outside
# Debian does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$EM_CACHE"
if [ ! -d "$EM_CACHE/sysroot" ] && [ -d /usr/share/emscripten/cache/sysroot ]; then
  cp -r /usr/share/emscripten/cache/. "$EM_CACHE/"
fi

emcmake cmake -S "$ROOT" -B "$BUILD/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DLIFESPAN_WEB_BULLET_DIR="$BULLET_SRC" -DLIFESPAN_WEB_SQLITE_DIR="$SQLITE_ONE" \
  ${CMAKE_EXTRA:-} >/dev/null
cmake --build "$BUILD/cmake" -j"$JOBS"

SITE=$BUILD/site
rm -rf "$SITE.tmp" && mkdir -p "$SITE.tmp"
cp "$BUILD"/cmake/lifespan.js "$BUILD"/cmake/lifespan.wasm "$BUILD"/cmake/lifespan.data "$SITE.tmp/"
cp "$ROOT"/src/app/web/index.html "$SITE.tmp/index.html"
rm -rf "$SITE" && mv "$SITE.tmp" "$SITE"
wasm_kb=$(( $(stat -c %s "$SITE/lifespan.wasm") / 1024 ))
gz_kb=$(( $(gzip -9 -c "$SITE/lifespan.wasm" | wc -c) / 1024 ))
echo "web: built $SITE (lifespan.wasm $wasm_kb KiB, $gz_kb KiB gzip-compressed)"

case "$MODE" in
  build) ;;
  test)
    NODE_PATH=$NODE_DIR/node_modules node "$ROOT/tests/web/browser_test.js" "$SITE" "$BUILD/test-pictures"
    "$ROOT/tests/web/determinism_test.sh" "$BUILD/cmake/lifespan_node.js" "$ROOT/build/lifespan"
    ;;
  serve)
    PORT=${PORT:-8080}
    echo "web: serving the game at http://127.0.0.1:$PORT/ (Ctrl-C stops)"
    exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$SITE"
    ;;
  *) echo "usage: scripts/web.sh [serve|build|test|deps]" >&2; exit 2 ;;
esac
