# lib.sh - shared by the scripts in tools/: the repository root, the job count and logging.
TOBRIX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TOBRIX_ROOT
# Keep builds lean on small machines: at most one job per core, never more than 8.
TOBRIX_JOBS="${TOBRIX_JOBS:-$(n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 8 ] && n=8; echo "$n")}"
export TOBRIX_JOBS
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tobrix-ccache}"
say() { printf '\n== %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# tobrix_configure <preset>: configures once, then reuses the build folder.
tobrix_configure() {
  local preset=$1
  if [ ! -f "$TOBRIX_ROOT/build/$preset/build.ninja" ]; then
    cmake --preset "$preset" -S "$TOBRIX_ROOT" >/dev/null || die "configure $preset failed"
  fi
}
# tobrix_build <preset> [targets...]
tobrix_build() {
  local preset=$1; shift
  tobrix_configure "$preset"
  if [ $# -gt 0 ]; then
    cmake --build "$TOBRIX_ROOT/build/$preset" -j "$TOBRIX_JOBS" --target "$@" || die "build $preset failed"
  else
    cmake --build "$TOBRIX_ROOT/build/$preset" -j "$TOBRIX_JOBS" || die "build $preset failed"
  fi
}
