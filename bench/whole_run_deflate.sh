#!/bin/sh
# whole_run_deflate.sh - whole runs of the console self-extractor against unzip, 7z and
# bsdtar on two Deflate archives (many small files; one large file), into /dev/shm.
# Usage: bench/whole_run_deflate.sh [runs] [corpus folder]   (from the repository root;
# default 5 runs; the corpus is made by bench/make_whole_run_corpus.sh and cached).
# TOBRIX_SFX names the module to measure (default dist/tobrix-sfx, else
# build/run-native/sfx/tobrix-sfx); TOBRIX_SFX_BEFORE adds an older module as "tobrix-before".
# The tools take turns within each run so that a slow spell of the machine hits all.
set -eu
runs=${1:-5}
corpus=$(bench/make_whole_run_corpus.sh ${2:+"$2"})
. bench/whole_run_lib.sh
sfx=$(pick_sfx)
work=/dev/shm/tobrix_whole_run.$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT INT TERM

for a in many big; do
  archive=$corpus/$a.zip
  tools="unzip 7z bsdtar"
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
    run_once unzip unzip -q -o "$archive"
    run_once 7z 7z x -y "$archive"
    run_once bsdtar bsdtar -xf "$archive"
    if [ -n "$sfx" ]; then run_once tobrix-sfx "$work/inst" -s2 -d"$work/out"; fi
    if [ -n "${TOBRIX_SFX_BEFORE:-}" ]; then run_once tobrix-before "$work/inst-before" -s2 -d"$work/out"; fi
  done
  files=$(find "$corpus/$a" -type f | wc -l)
  report "$a.zip: $files files, $(du -sb --apparent-size "$corpus/$a" | awk '{printf "%.0f", $1 / 1e6}') MB, $(du -m "$archive" | cut -f1) MB compressed" $tools
done
