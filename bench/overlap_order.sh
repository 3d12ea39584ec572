#!/usr/bin/env bash
# overlap_order.sh - times a whole run over 100,000 small stored entries whose central
# directory lists them in file order and in reverse order. Listed in reverse, every entry
# starts before the end of the one processed before it, so each one goes through the
# overlap check's lookup of the remembered spans: the two times show what that costs.
#
# Usage: bench/overlap_order.sh [runs]   (default 3; medians are printed)
# Measures $TOBRIX_SFX (default build/native/sfx/tobrix-sfx), when set $TOBRIX_SFX_BEFORE
# (an older build of the console module), and unzip and 7z on the same archives as peers.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
entries=${TOBRIX_BENCH_ENTRIES:-100000}
sfx=${TOBRIX_SFX:-build/native/sfx/tobrix-sfx}
[ -x "$sfx" ] || { echo "no console module at $sfx" >&2; exit 1; }
work=$(mktemp -d /dev/shm/tobrix-overlap.XXXXXX)
trap 'rm -rf "$work"' EXIT
source bench/whole_run_lib.sh

# Entries of 600 bytes each, so that in reverse order every span starts more than 512
# bytes before the end of the previous one (the case the check has to look at).
python3 - "$work" "$entries" <<'EOF'
import struct, sys, zlib
work, n = sys.argv[1], int(sys.argv[2])
local, central = bytearray(), []
for i in range(n):
    name = ("d%03d/f%06d.txt" % (i % 100, i)).encode()
    data = (b"%06d," % i) * 85 + b"\n" * 10
    crc = zlib.crc32(data)
    offset = len(local)
    local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5A21, crc, len(data), len(data), len(name), 0)
    local += name + data
    central.append(struct.pack("<IBBHHHHHIIIHHHHHII", 0x02014B50, 20, 0, 20, 0, 0, 0, 0x5A21, crc, len(data),
                               len(data), len(name), 0, 0, 0, 0, 0, offset) + name)
for label, order in (("in-order", central), ("reversed", central[::-1])):
    directory = b"".join(order)
    count = min(n, 0xFFFF)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), len(local), 0)
    with open("%s/%s.zip" % (work, label), "wb") as f:
        f.write(local + directory + end)
EOF

tools=(tobrix)
[ -n "${TOBRIX_SFX_BEFORE:-}" ] && tools+=(tobrix-before)
command -v unzip >/dev/null && tools+=(unzip)
command -v 7z >/dev/null && tools+=(7z)
for label in in-order reversed; do
  for t in "${tools[@]}"; do
    case $t in
      tobrix) make_installer "$sfx" "$work/$label.zip" "$work/$t-$label"; cmd=("$work/$t-$label" -s2 -d"$work/out") ;;
      tobrix-before) make_installer "$TOBRIX_SFX_BEFORE" "$work/$label.zip" "$work/$t-$label"
                     cmd=("$work/$t-$label" -s2 -d"$work/out") ;;
      unzip) cmd=(unzip -q -o "$work/$label.zip" -d "$work/out") ;;
      7z) cmd=(7z x -y -bd "-o$work/out" "$work/$label.zip") ;;
    esac
    for _ in $(seq "$runs"); do run_once "$t-$label" "${cmd[@]}"; done
  done
done
echo "$entries stored entries of 600 bytes, whole run into /dev/shm (medians of $runs runs)"
printf '  %-24s %9s %10s\n' module/order seconds 'max RSS'
for t in "${tools[@]}"; do
  for label in in-order reversed; do
    printf '  %-24s %9.2f %7d KB\n' "$t $label" "$(median_time "$t-$label")" "$(median_rss "$t-$label")"
  done
done
