#!/usr/bin/env bash
# Every program must start on a bare Windows: it may import only these DLLs.
set -u
dist=${1:?usage: check_imports.sh DIST_DIR}
allowed='^(KERNEL32\.dll|USER32\.dll|msvcrt\.dll)$'
read -r -a programs < <(python3 "$(dirname "$0")/support/testkit.py" release-programs)
[ ${#programs[@]} -gt 0 ] || { echo "tools/programs.txt: no programs"; exit 1; }
status=0
for arch in i686 x86_64; do
  for name in "${programs[@]}"; do
    exe="$dist/$arch/$name.EXE"
    if [ ! -f "$exe" ]; then echo "missing: $exe"; status=1; continue; fi
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || { echo "$exe: no import table read"; status=1; }
    while read -r dll; do
      [ -z "$dll" ] && continue
      [[ $dll =~ $allowed ]] || { echo "$exe imports $dll"; status=1; }
    done <<< "$dlls"
  done
done
[ $status -eq 0 ] && echo "imports: ${programs[*]} x 2 builds use only KERNEL32, USER32, msvcrt"
exit $status
