#!/usr/bin/env bash
# Static checks of the 32-bit Windows build, which cannot run here: each
# program is a 32-bit PE file that needs no mingw runtime DLL, and TQMB.dll
# exports exactly the names and ordinals of device/TQMB.def.
set -uo pipefail
dir=${1:?usage: check-deliverables.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
objdump=i686-w64-mingw32-objdump
fail=0
say() { echo "check-deliverables: $*"; }

check_pe() {
  local f=$1
  if ! $objdump -f "$f" | grep -q 'file format pei-i386'; then
    say "$f is not a 32-bit PE file"; fail=1; return
  fi
  local dlls
  dlls=$($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for d in $dlls; do
    case $d in
      libstdc++*|libgcc*|libwinpthread*|libfreetype*|ftd2xx*)
        say "$(basename "$f") imports $d at load time"; fail=1 ;;
    esac
  done
  say "$(basename "$f"): PE32, imports $(echo $dlls | tr '\n' ' ')"
}

# Required now: the FreeType link check and the view control's window
# program (the control and the engine in one GUI program). The
# deliverables once they exist.
required=(ftcheck.exe pgview.exe)
[ -f "$root/viewer/app/Pagora.rc" ] && required+=(Pagora.exe)
[ -f "$root/device/TQMB.def" ] && required+=(TQMB.dll)
for name in "${required[@]}"; do
  f="$dir/bin/$name"
  if [ ! -f "$f" ]; then say "missing $f"; fail=1; continue; fi
  check_pe "$f"
done

if [ -f "$root/device/TQMB.def" ] && [ -f "$dir/bin/TQMB.dll" ]; then
  # Expected: "Name @N" lines of the .def file; actual: the export table.
  expected=$(sed -n 's/^\s*\([A-Za-z_][A-Za-z0-9_]*\)\s*@\s*\([0-9]\+\).*/\2 \1/p' "$root/device/TQMB.def" | sort)
  # objdump lists "[index] name" with the index counted from the ordinal base.
  actual=$($objdump -p "$dir/bin/TQMB.dll" | awk '/^Ordinal Base/{base=$3} /\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{line=$0; sub(/^[ \t]*\[[ \t]*/,"",line); split(line,f,/\][ \t]*/); print f[1]+base, f[2]; next} t&&NF==0{t=0}' | sort)
  if [ "$expected" != "$actual" ]; then
    say "TQMB.dll exports differ from device/TQMB.def"; diff <(echo "$expected") <(echo "$actual"); fail=1
  else
    say "TQMB.dll exports $(echo "$expected" | wc -l) names at the .def ordinals"
  fi
  "$root/tests/device/check-tqmb-stdcall.sh" "$dir" || fail=1
fi
exit $fail
