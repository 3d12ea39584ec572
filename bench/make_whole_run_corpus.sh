#!/bin/sh
# make_whole_run_corpus.sh - builds the whole-run benchmark corpora from this machine's
# files into a cache folder (never committed): a many-file tree and one large file, each
# zipped with Deflate (zip -6) and with AES-256 (7z -mem=AES256).
# Usage: bench/make_whole_run_corpus.sh [folder]   (default /dev/shm/tobrix_whole_run_corpus)
# Prints the folder. Parts that already exist are kept, so later runs are quick.
set -eu
dir=${1:-/dev/shm/tobrix_whole_run_corpus}
password=${TOBRIX_BENCH_PASSWORD:-bench-password}
mkdir -p "$dir"

# Many files: the first 34,392 regular files under 76 KiB of /usr/include, /usr/share
# and /usr/lib in byte order of their paths (about 280 MB here), with their times.
if [ ! -f "$dir/many.list" ]; then
  find /usr/include /usr/share /usr/lib -type f -size -76k -readable -print0 2>/dev/null |
    LC_ALL=C sort -z | head -z -n 34392 > "$dir/many.list.tmp"
  mv "$dir/many.list.tmp" "$dir/many.list"
fi
if [ ! -d "$dir/many" ]; then
  rm -rf "$dir/many.tmp" && mkdir -p "$dir/many.tmp"
  tar --null -T "$dir/many.list" -cf - 2>/dev/null | tar -xf - -C "$dir/many.tmp"
  mv "$dir/many.tmp" "$dir/many"
fi
# One large file: the largest shared library of the system below 108,000 KiB (a 105 MB
# LLVM library on the first machine).
if [ ! -d "$dir/big" ]; then
  f=$(find /usr/lib -type f -name '*.so*' -size -108000k -printf '%s %p\n' 2>/dev/null | sort -n | tail -1 | cut -d' ' -f2-)
  rm -rf "$dir/big.tmp" && mkdir -p "$dir/big.tmp"
  cp -p "$f" "$dir/big.tmp/"
  mv "$dir/big.tmp" "$dir/big"
fi

for a in many big; do
  if [ ! -f "$dir/$a.zip" ]; then
    (cd "$dir/$a" && zip -q -r -6 "$dir/$a.zip.tmp" . && mv "$dir/$a.zip.tmp" "$dir/$a.zip")
  fi
  if [ ! -f "$dir/${a}_aes.zip" ]; then
    rm -f "$dir/${a}_aes.tmp.zip"
    (cd "$dir/$a" && 7z a -tzip -mem=AES256 -mx=5 -p"$password" "$dir/${a}_aes.tmp.zip" . >/dev/null &&
      mv "$dir/${a}_aes.tmp.zip" "$dir/${a}_aes.zip")
  fi
done
echo "$dir"
