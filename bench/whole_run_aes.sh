#!/bin/sh
# whole_run_aes.sh - whole runs of the console self-extractor against 7z and bsdtar on two
# AES-256 archives made by 7z (many small files; one large file), into /dev/shm. unzip
# cannot decrypt AES and is left out.
# Usage: bench/whole_run_aes.sh [runs] [corpus folder]   (from the repository root;
# default 3 runs; a run of the peers over the many-file archive takes minutes). The
# module is chosen as in whole_run_deflate.sh (TOBRIX_SFX, TOBRIX_SFX_BEFORE).
set -eu
runs=${1:-3}
corpus=$(bench/make_whole_run_corpus.sh ${2:+"$2"})
password=${TOBRIX_BENCH_PASSWORD:-bench-password}
. bench/whole_run_lib.sh
sfx=$(pick_sfx)
work=/dev/shm/tobrix_whole_run_aes.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT INT TERM

for a in big many; do
  archive=$corpus/${a}_aes.zip
  tools="7z bsdtar"
  if [ -n "$sfx" ]; then
    make_installer "$sfx" "$archive" "$work/inst"
    tools="$tools tobrix-sfx"
  fi
  if [ -n "${TOBRIX_SFX_BEFORE:-}" ]; then
    make_installer "$TOBRIX_SFX_BEFORE" "$archive" "$work/inst-before"
    tools="$tools tobrix-before"
  fi
  rm -f "$work"/*.times
  for i in $(seq "$runs"); do
    run_once 7z 7z x -y -p"$password" "$archive"
    run_once bsdtar bsdtar --passphrase "$password" -xf "$archive"
    if [ -n "$sfx" ]; then run_once tobrix-sfx "$work/inst" -s2 -p"$password" -d"$work/out"; fi
    if [ -n "${TOBRIX_SFX_BEFORE:-}" ]; then
      run_once tobrix-before "$work/inst-before" -s2 -p"$password" -d"$work/out"
    fi
  done
  files=$(find "$corpus/$a" -type f | wc -l)
  report "${a}_aes.zip (AES-256): $files files, $(du -sb --apparent-size "$corpus/$a" | awk '{printf "%.0f", $1 / 1e6}') MB, $(du -m "$archive" | cut -f1) MB compressed" $tools
done
