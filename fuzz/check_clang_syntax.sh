#!/usr/bin/env bash
# The fuzz build (./build.sh fuzz) compiles the engine with clang 14, which lacks some C++20
# features the normal compiler has (a structured binding captured by a lambda, for one). This
# check parses the sources that build compiles with clang++-14 -fsyntax-only, each with its flags
# from the normal build's compile_commands.json, so that such a break shows in the test suite.
# Tests, benches, generated files and the desktop's GUI folders are left out (the fuzz build does
# not compile them). Exits 77 (skipped) when clang++-14 is not installed.
#
# Usage: check_clang_syntax.sh <build folder> [jobs]
set -euo pipefail

build="$(cd "$1" && pwd)"
jobs="${2:-$(nproc)}"
source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commands="$build/compile_commands.json"
if ! command -v clang++-14 >/dev/null 2>&1; then
  echo "clang++-14 is not installed: skipped"
  exit 77
fi
[ -f "$commands" ] || { echo "no $commands" >&2; exit 1; }

# One source: its command with clang++-14 -fsyntax-only for the compiler, without the output,
# dependency and warning-as-error options (only errors count here).
parse_one() {
  local directory="${1%%$'\t'*}" command="${1#*$'\t'}"
  local -a args out=(clang++-14 -fsyntax-only -w)
  eval "args=($command)"
  local skip=0 first=1 a
  for a in "${args[@]}"; do
    if [ "$first" = 1 ]; then
      first=0
      continue
    fi
    if [ "$skip" = 1 ]; then
      skip=0
      continue
    fi
    case "$a" in
      -o | -MF | -MT | -MQ) skip=1 ;;
      -c | -MD | -MMD | -Werror | -ffp-contract=* | -frounding-math) ;;
      *) out+=("$a") ;;
    esac
  done
  (cd "$directory" && "${out[@]}") || { echo "clang++-14 refuses ${args[-1]}" >&2; return 1; }
}
export -f parse_one

# compile_commands.json as CMake writes it: one "directory", "command" and "file" line per entry.
# JSON escapes in the command (\" and \\) are undone before the shell reads it.
sed -n -e 's/^  "directory": "\(.*\)",$/D\t\1/p' -e 's/^  "command": "\(.*\)",$/C\t\1/p' \
    -e 's/^  "file": "\(.*\)",\{0,1\}$/F\t\1/p' "$commands" |
  awk -F'\t' -v root="$source" -v bdir="$build" '
    $1 == "D" { dir = $2 }
    $1 == "C" { cmd = $2 }
    $1 == "F" {
      file = $2
      if (file ~ /\/(tests|bench)\// || index(file, bdir "/") == 1) next
      if (file ~ "^" root "/(app|view3d|plot3d)/") next
      if (file ~ /\/gui\// && file !~ "^" root "/(platform|fuzz)/") next
      gsub(/\\"/, "\"", cmd); gsub(/\\\\/, "\\", cmd)
      printf "%s\t%s\n", dir, cmd
    }' |
  xargs -d '\n' -r -n 1 -P "$jobs" bash -c 'parse_one "$0"'
echo "clang++-14 parses every source of the fuzz build"
