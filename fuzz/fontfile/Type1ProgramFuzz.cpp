// A Type 1 program from a document read into its parts and written again.
// The input is the program (PFB segments, or clear text and an encrypted
// part), read without lengths and with lengths of a third of it each; an
// input that holds "eexec" is also read with what follows it (and one
// byte) encrypted, as a program holds its decrypted text. What
// is written reads back as the same glyphs (names escaped once), each
// within the language's string limit, and its text before the encrypted
// part is the writer's own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/graphics/fontfile/FoFiPSText.h"
#include "engine/graphics/fontfile/FoFiType1Program.h"

namespace {

void append(void* data, const char* bytes, int n) { static_cast<std::string*>(data)->append(bytes, (size_t)n); }

void check(const FoFiType1Program& prog) {
  if (prog.glyphs().empty() || prog.glyphs().size() > (size_t)FoFiType1Program::maxGlyphs + 1) __builtin_trap();
  for (const auto& g : prog.glyphs())
    if (g.second.size() + 4 > FoFiType1Program::maxCharStringBytes) __builtin_trap();
  std::string out;
  prog.writeType1("Fuzz", append, &out);
  const std::string head = "%!FontType1-1.0: Fuzz\n12 dict begin\n/FontName /Fuzz def\n/PaintType ";
  const size_t eexec = out.find("currentfile eexec\n");
  if (out.compare(0, head.size(), head) != 0 || eexec == std::string::npos ||
      out.find("currentfile", head.size()) != eexec || out.find('%', 1) < eexec)
    __builtin_trap();
  std::unique_ptr<FoFiType1Program> again(FoFiType1Program::parse(out.data(), (int)out.size(), 0, 0, (int64_t)out.size()));
  if (!again || again->glyphs().size() != prog.glyphs().size()) __builtin_trap();
  for (size_t i = 0; i < prog.glyphs().size(); ++i) {
    const GString name = psNameString(prog.glyphs()[i].first.c_str());
    if (again->glyphs()[i].first != name.cString() || again->glyphs()[i].second != prog.glyphs()[i].second)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // An exact-size copy so a read past the end is seen by the sanitizers.
  std::vector<char> bytes(data, data + size);
  const int n = (int)size;
  if (std::unique_ptr<FoFiType1Program> prog = FoFiType1Program::parse(bytes.data(), n, 0, 0, n)) check(*prog);
  if (std::unique_ptr<FoFiType1Program> prog = FoFiType1Program::parse(bytes.data(), n, n / 3, n / 3, n)) check(*prog);
  const std::string text(bytes.begin(), bytes.end());
  const size_t eexec = text.find("eexec");
  if (eexec != std::string::npos && eexec + 6 <= text.size()) {
    const std::string program = text.substr(0, eexec + 6) + type1Encrypt(text.substr(eexec + 6));
    if (std::unique_ptr<FoFiType1Program> prog = FoFiType1Program::parse(program.data(), (int)program.size(), 0, 0, n))
      check(*prog);
  }
  return 0;
}
