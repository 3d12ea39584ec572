# whole_run_lib.sh - shared steps of the whole-run benchmarks (sourced, not run): timing
# one extraction into a fresh folder, medians, and the table of results.
# Expects: $work (scratch folder in /dev/shm), $runs.

# The console self-extractor to measure: $TOBRIX_SFX, else dist/tobrix-sfx, else the
# release build in build/run-native. $TOBRIX_SFX_BEFORE, when set, is measured too.
pick_sfx() {
  if [ -n "${TOBRIX_SFX:-}" ]; then echo "$TOBRIX_SFX"
  elif [ -x dist/tobrix-sfx ]; then echo "$(pwd)/dist/tobrix-sfx"
  elif [ -x build/run-native/sfx/tobrix-sfx ]; then echo "$(pwd)/build/run-native/sfx/tobrix-sfx"
  fi
}

# make_installer MODULE ARCHIVE OUT: module + archive, executable.
make_installer() { cat "$1" "$2" > "$3" && chmod +x "$3"; }

# run_once NAME COMMAND...: one extraction into an empty $work/out (the command runs
# there); appends "seconds max-RSS-KiB" to $work/NAME.times.
run_once() {
  name=$1
  shift
  rm -rf "$work/out" && mkdir -p "$work/out"
  if ! (cd "$work/out" && /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1); then
    echo "  $name failed" >&2
  fi
  cat "$work/time.txt" >> "$work/$name.times"
}

median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print 0; else print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
median_time() { cut -d' ' -f1 < "$work/$1.times" | median; }
median_rss() { cut -d' ' -f2 < "$work/$1.times" | median; }

# report TITLE TOOL... : one line per tool with the median time, the median max RSS and
# the ratio against the fastest of the peers (every tool not named tobrix*).
report() {
  title=$1
  shift
  best=
  for t in "$@"; do
    case $t in tobrix*) continue ;; esac
    m=$(median_time "$t")
    if [ -z "$best" ] || [ "$(echo "$m < $best" | bc)" = 1 ]; then best=$m; bestname=$t; fi
  done
  echo "$title (medians of $runs runs; ratio = time / fastest peer, $bestname)"
  printf '  %-18s %9s %10s %7s\n' tool seconds 'max RSS' ratio
  for t in "$@"; do
    m=$(median_time "$t")
    printf '  %-18s %9.2f %7d KB %7.2f\n' "$t" "$m" "$(median_rss "$t")" "$(echo "$m / $best" | bc -l)"
  done
}
