#!/bin/sh
# The demo's setup program: it reports what the installer handed it.
echo "hello from the demo setup program"
echo "  started in:      $(pwd)"
echo "  arguments:       $*"
echo "  sfxname:         ${sfxname:-}"
echo "  sfxstime:        ${sfxstime:-}"
echo "  sfxpar:          ${sfxpar:-}"
exit 0
