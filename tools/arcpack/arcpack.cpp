// arcpack: writes an archive of our format with LZ-coded entries.
//   arcpack [-s] [-0] OUT.zpa NAME=FILE ... | DIR
// -s solid, -0 store instead of coding. NAME=FILE stores FILE under NAME;
// a DIR argument adds every file below it under its relative name.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/arcpack/ArchiveWriter.h"

namespace fs = std::filesystem;

static bool readAll(const fs::path& p, std::vector<uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int main(int argc, char** argv) {
  bool solid = false;
  auto method = arcpack::ArchiveWriter::Method::Lz;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "-s"))
      solid = true;
    else if (!std::strcmp(argv[i], "-0"))
      method = arcpack::ArchiveWriter::Method::Stored;
    else {
      std::fprintf(stderr, "arcpack: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: arcpack [-s] [-0] OUT.zpa NAME=FILE ... | DIR\n");
    return 2;
  }
  std::string out = argv[i++];
  arcpack::ArchiveWriter w(solid);
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    std::vector<uint8_t> data;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      if (!readAll(arg.substr(eq + 1), data)) {
        std::fprintf(stderr, "arcpack: cannot read %s\n", arg.substr(eq + 1).c_str());
        return 1;
      }
      w.addFile(arg.substr(0, eq), data, method);
      continue;
    }
    if (!fs::is_directory(arg)) {
      std::fprintf(stderr, "arcpack: %s is neither NAME=FILE nor a folder\n", arg.c_str());
      return 1;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(arg))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      if (!readAll(f, data)) {
        std::fprintf(stderr, "arcpack: cannot read %s\n", f.string().c_str());
        return 1;
      }
      w.addFile(fs::relative(f, arg).generic_string(), data, method);
    }
  }
  if (!w.writeTo(out)) {
    std::fprintf(stderr, "arcpack: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
