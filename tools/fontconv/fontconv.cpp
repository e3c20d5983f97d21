// fontconv MODE FONT [PSNAME] > out
// Writes FONT (a bare CFF, or an OpenType/TrueType file) through one of the
// font-file writers: type1 (binary eexec), type1hex, cidtype0, type0 for CFF
// data; repair, type42, cidtype2, tttype0 for TrueType; rebuild for a Type 1
// program (PFA or PFB; fontconv rebuild FONT PSNAME LENGTH1 LENGTH2 for
// an embedded stream's data and lengths, fontconv rebuild FONT PSNAME LENGTH1
// LENGTH2 STORED with its length as stored), written again from its parts. Exit status 1 when
// the font does not parse or, for CFF data, passes the conversion's budget (nothing written).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/fontfile/FoFiTrueType.h"
#include "engine/graphics/fontfile/FoFiType1C.h"
#include "engine/graphics/fontfile/FoFiType1Program.h"

#include <memory>
#include <string>

namespace {

void writeOut(void*, const char* bytes, int n) { fwrite(bytes, 1, static_cast<size_t>(n), stdout); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: fontconv type1|type1hex|cidtype0|type0 FONT [PSNAME]\n");
    return 2;
  }
  const char* mode = argv[1];
  const char* ps = argc > 3 ? argv[3] : "Converted";
  if (!strcmp(mode, "rebuild")) {
    std::string bytes;
    if (FILE* f = fopen(argv[2], "rb")) {
      char chunk[65536];
      for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
      fclose(f);
    }
    std::unique_ptr<FoFiType1Program> program(FoFiType1Program::parse(bytes.data(), (int)bytes.size(), argc > 5 ? atoi(argv[4]) : 0, argc > 5 ? atoi(argv[5]) : 0, argc > 6 ? atoll(argv[6]) : (long long)bytes.size()));
    if (!program) {
      fprintf(stderr, "fontconv: %s does not parse\n", argv[2]);
      return 1;
    }
    program->writeType1(ps, writeOut, nullptr);
    return 0;
  }
  FoFiTrueType* tt = FoFiTrueType::loadFromFile(argv[2]);
  FoFiType1C* cff = tt ? nullptr : FoFiType1C::loadFromFile(argv[2]);
  if (!tt && !cff) {
    fprintf(stderr, "fontconv: %s does not parse\n", argv[2]);
    return 1;
  }
  bool hex = !strcmp(mode, "type1hex");
  bool written = true;  // false: the CFF font passes its conversion budget
  if (!strcmp(mode, "type1") || hex) {
    if (tt) written = tt->writeCffAsType1(argc > 3 ? ps : nullptr, nullptr, hex, writeOut, nullptr);
    else written = cff->writeType1(argc > 3 ? ps : nullptr, nullptr, hex, writeOut, nullptr);
  } else if (!strcmp(mode, "cidtype0")) {
    if (tt) written = tt->writeCffAsCIDType0(ps, writeOut, nullptr);
    else written = cff->writeCIDType0(ps, writeOut, nullptr);
  } else if (!strcmp(mode, "type0")) {
    if (tt) written = tt->writeCffAsType0(ps, writeOut, nullptr);
    else written = cff->writeType0(ps, writeOut, nullptr);
  } else if (tt && !strcmp(mode, "repair")) {
    tt->writeRepaired(writeOut, nullptr);
  } else if (tt && !strcmp(mode, "type42")) {
    // Codes map to glyphs through the first cmap subtable.
    uint16_t map[256];
    for (int c = 0; c < 256; ++c) map[c] = static_cast<uint16_t>(tt->mapCodeToGlyph(0, c));
    tt->writeType42(ps, nullptr, map, writeOut, nullptr);
  } else if (tt && !strcmp(mode, "cidtype2")) {
    tt->writeCIDType2(ps, nullptr, 0, true, writeOut, nullptr);
  } else if (tt && !strcmp(mode, "tttype0")) {
    tt->writeType0(ps, nullptr, 0, true, writeOut, nullptr);
  } else {
    fprintf(stderr, "fontconv: unknown mode %s\n", mode);
    return 2;
  }
  delete tt;
  delete cff;
  if (!written) {
    fprintf(stderr, "fontconv: %s passes the conversion's budget\n", argv[2]);
    return 1;
  }
  return 0;
}
