#!/usr/bin/env bash
# The Windows programs as KIT_HARDEN builds them: each relocatable at a random 64-bit base,
# its data never run, and standing alone (no DLL but the system's own).
#   pe_hardening_test.sh PROGRAM.exe...
set -euo pipefail
status=0
for exe in "$@"; do
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qw "$flag" <<<"$headers" || { echo "$exe: no $flag" >&2; status=1; }
  done
  while read -r dll; do
    case ${dll,,} in
      kernel32.dll | advapi32.dll | bcrypt.dll | msvcrt.dll | user32.dll | shell32.dll) ;;
      *) echo "$exe: needs $dll" >&2; status=1 ;;
    esac
  done < <(sed -n 's/^\tDLL Name: //p' <<<"$headers")
done
[ "$status" = 0 ] && echo "$# programs hardened, each standing alone"
exit "$status"
