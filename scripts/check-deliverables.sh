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

# Pagora.exe: a GUI program that imports system libraries only and carries
# its resources (type/id as the resource directory lists them in hex):
# icons, menus and accelerators 182 and 183, the dialogs, the version, the
# splash and toolbar bitmaps with their button tables, the control's
# cursors, the string block of the application title, the manifest, and the
# data and updater archives (type "COMPRESSED", 904 and 350).
if [ -f "$root/viewer/app/Pagora.rc" ] && [ -f "$dir/bin/Pagora.exe" ]; then
  pe=$dir/bin/Pagora.exe
  headers=$($objdump -p "$pe")
  grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { say "Pagora.exe is not a GUI program"; fail=1; }
  system_dlls=" advapi32.dll bcrypt.dll crypt32.dll imm32.dll msimg32.dll uxtheme.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll wininet.dll winspool.drv ws2_32.dll version.dll "
  for d in $(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u); do
    case $system_dlls in *" $d "*) ;; *) say "Pagora.exe imports $d, not a system library"; fail=1 ;; esac
  done
  present=$(awk 'function hex(s,  v, i) { v = 0; s = tolower(substr(s, 3)); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /Resource Directory section/ { r = 1; next }
    r && /^[0-9a-f]+   Entry: ID:/ { t = $4; sub(/,/, "", t); t = hex(t); next }
    r && /^[0-9a-f]+   Entry: name:/ { t = $0; sub(/.*\]: /, "", t); sub(/,.*/, "", t); next }
    r && /^[0-9a-f]+     Entry: ID:/ { i = $4; sub(/,/, "", i); printf "%s/%d\n", t, hex(i) }' <<<"$headers")
  missing_res=
  for want in 14/182 14/183 3/1 4/182 4/183 4/200 9/182 9/183 5/315 5/316 5/321 5/343 16/1 24/1 2/342 \
              2/182 2/324 2/325 2/326 2/327 2/331 2/334 2/339 2/340 241/182 241/324 241/325 241/326 241/327 \
              241/331 241/334 241/339 241/340 COMPRESSED/904 COMPRESSED/350 12/901 12/902 12/903 12/904 12/909 12/910 12/911 6/3585 6/7 6/12; do
    grep -qx "$want" <<<"$present" || missing_res="$missing_res $want"
  done
  if [ -n "$missing_res" ]; then say "Pagora.exe lacks resources (type/id):$missing_res"; fail=1
  else say "Pagora.exe: resources present"; fi
fi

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
