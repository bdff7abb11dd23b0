#!/usr/bin/env bash
# The same seed and inputs give the same run on the web build (its command line under
# Node) as on the native build: a bot's 20 levels, and a scripted run of taps, drags
# and level skips whose answers carry the game's state, compared line by line.
#   tests/web/determinism_test.sh NODE_PROGRAM.js [NATIVE_PROGRAM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
web=$1
native=${2:-$here/../../build/lifespan}
[ -x "$native" ] || { echo "determinism: no native program at $native (build it first)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0
compare() {  # name, then the arguments both programs get
  local name=$1; shift
  mkdir -p "$tmp/native-$name" "$tmp/web-$name"
  "$native" --headless "$@" --data-dir "$tmp/native-$name" <"$tmp/input" >"$tmp/native-$name.out" 2>/dev/null
  # The program finds its packed scenes beside it, relative to the working directory.
  (cd "$(dirname "$web")" && node "$(basename "$web")" --headless "$@" --data-dir "/tmp/web-$name" \
    <"$tmp/input" >"$tmp/web-$name.out" 2>/dev/null)
  if [ -s "$tmp/native-$name.out" ] && cmp -s "$tmp/native-$name.out" "$tmp/web-$name.out"; then
    echo "ok   $name: $(wc -l <"$tmp/native-$name.out") lines alike"
    passed=$((passed + 1))
  else
    echo "FAIL $name: the web build's run differs from the native one"
    diff "$tmp/native-$name.out" "$tmp/web-$name.out" | head -20 || true
    failed=$((failed + 1))
  fi
}
: >"$tmp/input"
compare autoplay --autoplay --levels 20 --seed 7
cp "$here/scripted_run.jsonl" "$tmp/input"
compare scripted --script - --seed 3
echo "determinism: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
