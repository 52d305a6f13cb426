#!/usr/bin/env bash
# Runs the POSIX norvel-w32 and norvel-w32.exe under Wine on the same inputs and
# checks that console output, exit code and every file they leave behind
# (reports, data file, the bases themselves) are equal byte for byte.
#
#   tests/windows/byte_identity.sh POSIX_PROGRAM WINDOWS_PROGRAM
#
# Cases: every examples/*/ directory that holds a Norvel.Cfg, and every
# tests/windows/cases/*/ directory. A case directory is copied into a fresh run
# directory together with tests/data (as data/), so its Norvel.Cfg can name the
# fixture bases as data/...; an optional file "args" in a case holds the
# command-line arguments, one per line (default: Norvel.Cfg), and an optional
# file "runs" the number of runs in a row (default 1; later runs read the data
# file that earlier ones wrote). Both programs run inside their own copy with
# standard input empty and standard output to a file.
#
# One more case uses file names with Cyrillic bytes (code page 866). Wine reads
# them in its OEM code page, which it takes from the locale: the case runs only
# when NORVEL_WINE_LOCALE names a Russian UTF-8 locale that exists, and is
# otherwise skipped with a line saying so.
#
# Wine's environment (WINEPREFIX, WINEDEBUG, a running wineserver) is the
# caller's; WINE names the Wine program (default: wine64, else wine).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 POSIX_PROGRAM WINDOWS_PROGRAM" >&2
  exit 2
fi
POSIX_EXE="$(realpath "$1")"
WIN_EXE="$(realpath "$2")"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
WINE="${WINE:-$(command -v wine64 || command -v /usr/lib/wine/wine64 || command -v wine)}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/norvel-identity-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

failures=0
cases=0

# Prepares a run directory from a case directory.
stage() {
  local case_dir="$1" run="$2"
  mkdir -p "$run"
  cp -R "$case_dir/." "$run/"
  rm -f "$run/args" "$run/runs"
  if [ -d "$ROOT/tests/data" ]; then cp -R "$ROOT/tests/data" "$run/data"; fi
}

# Runs one program in a run directory: standard output appended to DIR.out, the
# exit codes to DIR.rc.
run_posix() {
  local run="$1"; shift
  (cd "$run" && set +e; "$POSIX_EXE" "$@" </dev/null >>"$run.out" 2>>"$run.err"; echo $? >>"$run.rc")
}
run_wine() {
  local run="$1"; shift
  (cd "$run" && set +e; "$WINE" "$WIN_EXE" "$@" </dev/null >>"$run.out" 2>>"$run.err"; echo $? >>"$run.rc")
}

# Compares the two runs; prints what differs.
compare() {
  local name="$1" a="$2" b="$3" same=1
  if ! cmp -s "$a.rc" "$b.rc"; then
    echo "  exit codes: POSIX $(tr '\n' ' ' <"$a.rc"), Windows $(tr '\n' ' ' <"$b.rc")"
    same=0
  fi
  if ! cmp -s "$a.out" "$b.out"; then
    echo "  console output differs (POSIX vs Windows, first bytes that differ):"
    cmp -l "$a.out" "$b.out" 2>&1 | head -5 | sed 's/^/    /'
    diff <(od -An -c "$a.out") <(od -An -c "$b.out") | head -10 | sed 's/^/    /' || true
    same=0
  fi
  local d
  if ! d="$(diff -r -q "$a" "$b" 2>&1)"; then
    echo "  files differ:"
    printf '%s\n' "$d" | head -20 | sed 's/^/    /'
    same=0
  fi
  if [ "$same" -eq 1 ]; then
    printf 'identical: %s (%s bytes of console output, %s files)\n' \
      "$name" "$(wc -c <"$a.out")" "$(find "$a" -type f | wc -l)"
  else
    printf 'DIFFERENT: %s\n' "$name"
    [ -s "$b.err" ] && { echo "  Windows standard error:"; head -5 "$b.err" | sed 's/^/    /'; }
    failures=$((failures + 1))
  fi
}

run_case() {
  local name="$1" case_dir="$2"
  local args=(Norvel.Cfg)
  if [ -f "$case_dir/args" ]; then mapfile -t args <"$case_dir/args"; fi
  local runs=1 i
  if [ -f "$case_dir/runs" ]; then runs="$(tr -dc 0-9 <"$case_dir/runs")"; fi
  local base="$WORK/$(printf '%s' "$name" | tr '/' '_')"
  stage "$case_dir" "$base.posix"
  stage "$case_dir" "$base.win"
  for ((i = 0; i < runs; i++)); do
    run_posix "$base.posix" "${args[@]}"
    run_wine "$base.win" "${args[@]}"
  done
  cases=$((cases + 1))
  compare "$name" "$base.posix" "$base.win"
}

for cfg in "$ROOT"/examples/*/Norvel.Cfg "$ROOT"/tests/windows/cases/*/Norvel.Cfg; do
  [ -f "$cfg" ] || continue
  dir="$(dirname "$cfg")"
  run_case "${dir#"$ROOT"/}" "$dir"
done

# ---- File names with Cyrillic bytes -------------------------------------------
# The POSIX program keeps the 866 bytes as the name; Wine turns them into Unicode
# and stores UTF-8. The Windows tree is staged with UTF-8 names, and the POSIX
# tree's names are converted to UTF-8 before the two are compared.

# Copies a tree, converting every name from code page 866 to UTF-8.
copy_to_utf8() {
  local from="$1" to="$2" rel target
  mkdir -p "$to"
  while IFS= read -r -d '' rel; do
    rel="${rel#./}"
    target="$to/$(printf '%s' "$rel" | iconv -f CP866 -t UTF-8)"
    if [ -d "$from/$rel" ]; then mkdir -p "$target"; else cp -p "$from/$rel" "$target"; fi
  done < <(cd "$from" && find . -mindepth 1 -print0 | sort -z)
}

cyrillic_case() {
  local src="$WORK/cyrillic.src" base="$WORK/cyrillic"
  # Names: "Норвел.Cfg" (configuration), "почта" (a *.MSG directory), "Отчет.txt"
  # (the report), "данные.dat" (the data file), all in code page 866.
  local cfg=$'\x8D\xAE\xE0\xA2\xA5\xAB.Cfg' mail=$'\xAF\xAE\xE7\xE2\xA0'
  local report=$'\x8E\xE2\xE7\xA5\xE2.txt' data=$'\xA4\xA0\xAD\xAD\xEB\xA5.dat'
  mkdir -p "$src/$mail"
  printf 'datafile %s\r\n\r\ndefine ru.cyrillic\r\npath msg %s\r\nout %s\r\ndaystostat -1\r\nbyfrom 5\r\nend\r\n' \
    "$data" "$mail" "$report" >"$src/$cfg"
  if [ -d "$ROOT/tests/data/msg/hpt/ru.test" ]; then cp "$ROOT"/tests/data/msg/hpt/ru.test/* "$src/$mail/"; fi
  mkdir -p "$base.posix"
  cp -R "$src/." "$base.posix/"
  copy_to_utf8 "$src" "$base.win"
  run_posix "$base.posix" "$cfg"
  LANG="$NORVEL_WINE_LOCALE" LC_ALL="$NORVEL_WINE_LOCALE" \
    run_wine "$base.win" "$(printf '%s' "$cfg" | iconv -f CP866 -t UTF-8)"
  copy_to_utf8 "$base.posix" "$base.posix8"
  cp "$base.posix.out" "$base.posix8.out"
  cp "$base.posix.rc" "$base.posix8.rc"
  cases=$((cases + 1))
  compare "Cyrillic file names" "$base.posix8" "$base.win"
}

locale_ok=0
case "${NORVEL_WINE_LOCALE:-}" in
  ru_RU.UTF-8 | ru_RU.utf8)
    locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' && locale_ok=1
    ;;
esac
if [ "$locale_ok" -eq 1 ] && command -v iconv >/dev/null 2>&1; then
  cyrillic_case
else
  echo "SKIPPED: Cyrillic file names under Wine (needs NORVEL_WINE_LOCALE=ru_RU.UTF-8, a generated ru_RU.UTF-8 locale and iconv)"
fi

if [ "$failures" -ne 0 ]; then
  echo "byte identity: $failures of $cases cases differ"
  exit 1
fi
echo "byte identity: all $cases cases identical"
