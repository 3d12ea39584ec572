#!/bin/sh
# whole_run_deflate.sh - extracts a large and a many-file Deflate archive with the console
# self-extractor, unzip, 7z and bsdtar into /dev/shm; prints medians and ratios.
# Usage: bench/whole_run_deflate.sh [runs]   (from the repository root; default 5 runs)
set -eu
runs=${1:-5}
root=$(pwd)
work=/dev/shm/tobrix_whole_run.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT INT TERM

# ~200 MB of mixed files (binaries, libraries, text) and ~20,000 small files.
mkdir -p "$work/big" "$work/many"
find /usr/bin /usr/lib/x86_64-linux-gnu /usr/share/doc -type f -size +4k 2>/dev/null | head -4000 |
  { total=0
    while read -r f; do
      [ "$total" -ge 200000000 ] && break
      cp -p "$f" "$work/big/" 2>/dev/null && total=$((total + $(stat -c %s "$f")))
    done; }
find /usr/include /usr/share/doc -type f 2>/dev/null | head -20000 |
  while read -r f; do cp -p --parents "$f" "$work/many/" 2>/dev/null || true; done
(cd "$work/big" && zip -q -r -6 "$work/big.zip" .)
(cd "$work/many" && zip -q -r -6 "$work/many.zip" .)

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# time_tool NAME ARCHIVE COMMAND... : median wall seconds over $runs runs, fresh folder each
time_tool() {
  name=$1 archive=$2
  shift 2
  for i in $(seq "$runs"); do
    rm -rf "$work/out" && mkdir -p "$work/out"
    s=$(date +%s.%N)
    (cd "$work/out" && "$@" "$archive" >/dev/null 2>&1) || echo "  $name failed on run $i" >&2
    e=$(date +%s.%N)
    echo "$e - $s" | bc
  done | median
}
sfx() {
  cat "$root/dist/tobrix-sfx" "$1" > "$work/inst" && chmod +x "$work/inst" && "$work/inst" -s2 -d"$work/out"
}
unzip_q() { unzip -q -o "$1"; }
sevenz() { 7z x -y "$1"; }
bsd() { bsdtar -xf "$1"; }

for a in big many; do
  echo "archive $a.zip ($(du -m "$work/$a.zip" | cut -f1) MB compressed), median of $runs runs:"
  tu=$(time_tool unzip "$work/$a.zip" unzip_q)
  t7=$(time_tool 7z "$work/$a.zip" sevenz)
  tb=$(time_tool bsdtar "$work/$a.zip" bsd)
  if [ -x "$root/dist/tobrix-sfx" ]; then
    ts=$(time_tool tobrix-sfx "$work/$a.zip" sfx)
    printf '  tobrix-sfx %6.2f s\n' "$ts"
    printf '  unzip      %6.2f s  (tobrix/unzip %.2f)\n' "$tu" "$(echo "$ts / $tu" | bc -l)"
    printf '  7z x       %6.2f s  (tobrix/7z %.2f)\n' "$t7" "$(echo "$ts / $t7" | bc -l)"
    printf '  bsdtar     %6.2f s  (tobrix/bsdtar %.2f)\n' "$tb" "$(echo "$ts / $tb" | bc -l)"
  else
    echo "  dist/tobrix-sfx missing: self-extractor skipped"
    printf '  unzip %6.2f s   7z x %6.2f s   bsdtar %6.2f s\n' "$tu" "$t7" "$tb"
  fi
done
