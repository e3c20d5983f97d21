// arcpack: writes an archive of our format with LZ- or PPMd-coded entries.
//   arcpack [-s] [-0 | -p] OUT.zpa NAME=FILE ... | DIR
// -s solid, -0 store instead of coding, -p PPMd coding (order 6, 1 MB of
// model memory; not with -s). NAME=FILE stores FILE under NAME;
// a DIR argument adds every file below it under its relative name.
// NAME=pfb:FILE stores a Type 1 font given in raw binary form (clear text,
// binary eexec part, zeros trailer) as a segmented PFB file.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ArchiveApi.h"
#include "tools/arcpack/ArchiveWriter.h"

namespace fs = std::filesystem;

// Reads the written archive back with the reader: every entry must extract
// with a right CRC and come out as the bytes that went in. Prints the first
// fault and answers false.
static bool checkArchive(const std::string& path, const std::vector<std::vector<uint8_t>>& inputs) {
  ArchiveOpenRecord rec{};
  rec.archiveName = path.c_str();
  rec.openMode = 1;
  ArchiveHandle* h = openArchive(&rec);
  if (!h) {
    std::fprintf(stderr, "arcpack: %s does not open for checking (%d)\n", path.c_str(), int(rec.openResult));
    return false;
  }
  std::vector<uint8_t> got;
  setArchiveDataCallback(
      h,
      [](uint32_t msg, intptr_t user, intptr_t p1, intptr_t p2) -> int32_t {
        if (msg != kArcMsgData) return -1;
        auto* v = reinterpret_cast<std::vector<uint8_t>*>(user);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(p1);
        v->insert(v->end(), p, p + p2);
        return 1;
      },
      reinterpret_cast<intptr_t>(&got));
  ArchiveEntryHeader hdr{};
  size_t n = 0;
  bool ok = true;
  int32_t r;
  while (ok && (r = readNextArchiveEntry(h, &hdr)) == 0) {
    got.clear();
    int32_t t = extractArchiveEntry(h, 1, nullptr, nullptr);
    if (t != 0 || n >= inputs.size() || got != inputs[n]) {
      std::fprintf(stderr, "arcpack: entry %zu (%s) of %s does not read back (%d)\n", n, hdr.fileName, path.c_str(),
                   int(t));
      ok = false;
    }
    ++n;
  }
  closeArchive(h);
  if (ok && n != inputs.size()) {
    std::fprintf(stderr, "arcpack: %s holds %zu entries, %zu were written\n", path.c_str(), n, inputs.size());
    ok = false;
  }
  return ok;
}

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
    else if (!std::strcmp(argv[i], "-p"))
      method = arcpack::ArchiveWriter::Method::Ppmd;
    else {
      std::fprintf(stderr, "arcpack: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: arcpack [-s] [-0 | -p] OUT.zpa NAME=FILE ... | DIR\n");
    return 2;
  }
  if (solid && method == arcpack::ArchiveWriter::Method::Ppmd) {
    std::fprintf(stderr, "arcpack: -p cannot be combined with -s\n");
    return 2;
  }
  std::string out = argv[i++];
  arcpack::ArchiveWriter w(solid);
  std::vector<std::vector<uint8_t>> inputs;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    std::vector<uint8_t> data;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      std::string file = arg.substr(eq + 1);
      bool pfb = file.compare(0, 4, "pfb:") == 0;
      if (pfb) file = file.substr(4);
      if (!readAll(file, data)) {
        std::fprintf(stderr, "arcpack: cannot read %s\n", file.c_str());
        return 1;
      }
      if (pfb && !arcpack::type1ToPfb(data)) {
        std::fprintf(stderr, "arcpack: %s is not a Type 1 font\n", file.c_str());
        return 1;
      }
      w.addFile(arg.substr(0, eq), data, method);
      inputs.push_back(data);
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
      inputs.push_back(data);
    }
  }
  if (!w.writeTo(out)) {
    std::fprintf(stderr, "arcpack: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!checkArchive(out, inputs)) {
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}
