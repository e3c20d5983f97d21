#!/bin/sh
# Static check of the 32-bit TQMB.dll: every export is a stdcall function
# whose own code pops exactly its arguments ("ret $N", or a plain "ret" for
# none), with N the argument bytes of the exported interface.
# usage: check-tqmb-stdcall.sh BUILD_DIR (the win32 build)
set -u
dll=${1:?usage: check-tqmb-stdcall.sh BUILD_DIR}/bin/TQMB.dll
objdump=i686-w64-mingw32-objdump
fail=0
while read -r name bytes; do
  rets=$($objdump -d "$dll" | awk -v fn="<_${name}@${bytes}>:" '
    $2 == fn {t = 1; next}
    t && /^[0-9a-f]+ </ {t = 0}
    t && /\tret/ {sub(/.*\tret[ \t]*/, ""); print ($0 == "" ? "0" : $0)}' | sort -u)
  want=$([ "$bytes" = 0 ] && echo 0 || printf '$0x%x' "$bytes")
  if [ -z "$rets" ] || [ "$rets" != "$want" ]; then
    echo "check-tqmb-stdcall: $name returns with '$(echo $rets)', expected '$want'"; fail=1
  fi
done <<'LIST'
TQListCom 8
TQInitCom 4
TQCloseCom 0
TQLog 8
TQAddLog 4
TQScan 4
TQDockScan 8
TQCheckSN 8
TQGetProductInfo 8
TQRegisterWrite 16
TQRegisterRead 20
TQGetWordFromBuffer 8
TQSetWordIntoBuffer 12
TQGetWordBitFromBuffer 12
TQSetWordBitIntoBuffer 16
TQMeasureTableRemainingRecords 0
TQMeasureTableDownload 8
TQFirmwareRemainingRecords 0
TQFirmwareUpload 8
TQEnableCharge 4
LIST
[ $fail = 0 ] && echo "check-tqmb-stdcall: 20 exports pop their own arguments"
exit $fail
