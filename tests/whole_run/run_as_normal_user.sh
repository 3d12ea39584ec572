#!/bin/sh
# run_as_normal_user.sh - runs a test program as a user without special rights: root
# passes every permission check, so access-rights cases prove nothing as root. Run as
# root it drops to nobody (65534) with setpriv or runuser; it exits 77 (skipped, with a
# message) when that is not possible here.
set -u
program=$1
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
if command -v setpriv >/dev/null 2>&1; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
elif command -v runuser >/dev/null 2>&1 && getent passwd nobody >/dev/null 2>&1; then
  as_user() { runuser -u nobody -- "$@"; }
else
  echo "skipped: running as root, and neither setpriv nor runuser can drop to a normal user" >&2
  exit 77
fi
if ! as_user test -x "$program"; then
  echo "skipped: the normal user cannot run $program (a folder on its path is closed to others)" >&2
  exit 77
fi
if ! as_user sh -c 'd=$(mktemp -d) && rmdir "$d"'; then
  echo "skipped: the normal user has no temporary folder to write in" >&2
  exit 77
fi
as_user "$@"
