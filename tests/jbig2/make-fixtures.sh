#!/bin/sh
# Regenerates tests/data/jbig2: the fixtures written by jbig2_make_fixtures
# and make-mmr-fixtures.py (both take MMR data from libtiff's G4 coder,
# tiffcp),
# each decoded by jbig2dec (the oracle) to NAME.pbm. A fixture is kept only
# when jbig2dec's image equals the one the writer meant (NAME.want.pbm).
# Usage: tests/jbig2/make-fixtures.sh build/native
set -e
build=${1:-build/native}
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$here/tests/data/jbig2
mkdir -p "$out"
"$build/bin/jbig2_make_fixtures" "$out"
/usr/bin/python3 "$here/tests/jbig2/make-mmr-fixtures.py" "$out"
fail=0
for f in "$out"/*.want.pbm; do
  name=$(basename "$f" .want.pbm)
  # Features jbig2dec does not implement or misreads (see MakeFixtures.cpp):
  # the writer's image is the reference.
  case $name in self-*) mv "$f" "$out/$name.pbm"; continue;; esac
  if [ -f "$out/$name.glob.jb2" ]; then
    jbig2dec -q -e -t pbm -o "$out/$name.pbm" "$out/$name.glob.jb2" "$out/$name.jb2"
  else
    jbig2dec -q -e -t pbm -o "$out/$name.pbm" "$out/$name.jb2"
  fi
  if cmp -s "$f" "$out/$name.pbm"; then
    rm "$f"
  else
    echo "jbig2dec decodes $name differently from what was written" >&2
    fail=1
  fi
done
# The PDF of the render test, over one fixture with globals.
(cd "$out" && /usr/bin/python3 "$here/tests/jbig2/make-pdf.py" text-arith-t2-globals)
exit $fail
