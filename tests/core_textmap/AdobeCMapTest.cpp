// The engine's CMaps against Adobe's own data: every code that cid2code.txt
// lists for a CMap must give one of the CIDs listed for it, and the shared
// code tree must answer exactly as a plain full-size tree built the simple
// way would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MapTestSupport.h"
#include "engine/core/textmap/CodeToCidMap.h"
#include "engine/core/textmap/PSTokenReader.h"

namespace {

namespace fs = std::filesystem;

// The folder of a collection ("Adobe-Japan1" -> .../Adobe-Japan1-7), or empty.
std::string collectionFolder(const std::string& collection) {
  // PG_CMAP_DATA_DIR is supplied by the build; if it is empty or missing, the empty result makes
  // every test that needs the data skip.
  std::string root = PG_CMAP_DATA_DIR;
  if (root.empty() || !fs::is_directory(root)) return "";
  for (const auto& e : fs::directory_iterator(root)) {
    std::string name = e.path().filename().string();
    // The name is matched on "collection-", so a versioned folder such as Adobe-Japan1-7 is found.
    // A folder only counts if it holds cid2code.txt, and the first match in directory order wins.
    if (name.compare(0, collection.size() + 1, collection + "-") == 0 && fs::exists(e.path() / "cid2code.txt"))
      return e.path().string();
  }
  return "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  // Each pair of hex digits becomes one byte; an odd trailing digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// code bytes -> CIDs that cid2code.txt gives for the CMap's column (the
// vertical forms, marked "v", replace the plain ones in a -V map).
std::map<std::vector<uint8_t>, std::set<uint32_t>> expectedCids(const std::string& folder, const std::string& column,
                                                              bool vertical) {
  std::ifstream in(folder + "/cid2code.txt");
  std::string line;
  int col = -1;
  std::map<std::vector<uint8_t>, std::set<uint32_t>> plain, vert;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '\t')) fields.push_back(f);
    // The header row names the columns. col becomes the index of the wanted one, and the last
    // matching name wins.
    if (fields[0] == "CID") {
      for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == column) col = static_cast<int>(i);
      continue;
    }
    // Rows seen before the header, and rows too short to reach the column, are skipped.
    if (col < 0 || col >= static_cast<int>(fields.size())) continue;
    uint32_t cid = static_cast<uint32_t>(std::stoul(fields[0]));
    std::stringstream codes(fields[col]);
    std::string code;
    while (std::getline(codes, code, ',')) {
      if (code == "*") continue;
      // A trailing 'v' marks a vertical form, kept apart until the writing mode is known.
      if (code.back() == 'v') vert[hexBytes(code.substr(0, code.size() - 1))].insert(cid);
      else plain[hexBytes(code)].insert(cid);
    }
  }
  // In a vertical map, the vertical CIDs replace the plain set of the same code; codes with only
  // plain forms keep them.
  if (vertical)
    for (auto& v : vert) plain[v.first] = v.second;
  return plain;
}

struct AdobeMap {
  const char* collection;
  const char* name;
  const char* column;
};

class AdobeCMapTest : public ::testing::TestWithParam<AdobeMap> {};

TEST_P(AdobeCMapTest, GivesTheCidsOfCid2Code) {
  const AdobeMap& p = GetParam();
  std::string folder = collectionFolder(p.collection);
  if (folder.empty()) GTEST_SKIP() << "Adobe cmap-resources not found";
  ScopedSettings settings;
  GString coll(p.collection), dir((folder + "/CMap").c_str()), name(p.name);
  settings->addCMapDir(&coll, &dir);
  CodeToCidMap* map = settings->getCodeToCidMap(&coll, &name);
  ASSERT_NE(nullptr, map);
  // The writing mode is expected from the name alone: "-V" means vertical (mode 1).
  bool vertical = std::strstr(p.name, "-V") != nullptr;
  EXPECT_EQ(vertical ? 1 : 0, map->writingMode());
  auto expected = expectedCids(folder, p.column, vertical);
  // This stops a misnamed column, which would give no codes, from passing with nothing checked.
  ASSERT_GT(expected.size(), 1000u);
  int failures = 0;
  for (const auto& e : expected) {
    int used = 0;
    uint32_t cid = map->lookup(e.first.data(), static_cast<int>(e.first.size()), &used);
    // A code passes only if it gives one of its listed CIDs and consumes exactly all of its bytes.
    // Every failure is counted, but only the first ten are reported.
    if ((!e.second.count(cid) || used != static_cast<int>(e.first.size())) && ++failures <= 10)
      ADD_FAILURE() << p.name << ": code of " << e.first.size() << " bytes starting " << int(e.first[0])
                    << " gave CID " << cid << " (" << used << " bytes), expected " << *e.second.begin();
  }
  EXPECT_EQ(0, failures);
  map->release();
}

INSTANTIATE_TEST_SUITE_P(Maps, AdobeCMapTest,
                         ::testing::Values(AdobeMap{"Adobe-Japan1", "90ms-RKSJ-H", "90ms-RKSJ"},
                                           AdobeMap{"Adobe-Japan1", "90ms-RKSJ-V", "90ms-RKSJ"},
                                           AdobeMap{"Adobe-Japan1", "UniJIS-UCS2-H", "UniJIS-UCS2"},
                                           AdobeMap{"Adobe-GB1", "UniGB-UCS2-H", "UniGB-UCS2"},
                                           AdobeMap{"Adobe-Korea1", "UniKS-UCS2-H", "UniKS-UCS2"},
                                           AdobeMap{"Adobe-CNS1", "UniCNS-UCS2-H", "UniCNS-UCS2"},
                                           AdobeMap{"Adobe-Japan1", "UniJIS-UTF8-H", "UniJIS-UTF8"},
                                           AdobeMap{"Adobe-GB1", "GBK2K-H", "GBK2K"}),
                         [](const ::testing::TestParamInfo<AdobeMap>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// The plain tree: one fresh node per subtree, as simple as it can be. Used
// only to check the shared tree on maps where its size is bearable.
struct RefTree {
  struct Entry {
    int sub = -1;
    uint32_t cid = 0;
  };
  // Node 0 is the root; every node has one entry per byte value.
  std::vector<std::vector<Entry>> nodes{std::vector<Entry>(256)};

  // Callers keep node indexes rather than references, because emplace_back may reallocate nodes.
  int newNode() {
    nodes.emplace_back(256);
    return static_cast<int>(nodes.size()) - 1;
  }
  // For an n-byte code space, each leading byte in start..end at this level gets a child node,
  // then the lower bytes recurse. Example: <8140> <9FFC> with n 2 (shift 8) creates children for
  // 0x81..0x9F and stops at n 1.
  void addSpace(int node, uint32_t start, uint32_t end, int n) {
    if (n < 2) return;
    int shift = 8 * (n - 1);
    for (uint32_t b = (start >> shift) & 0xFF; b <= ((end >> shift) & 0xFF); ++b) {
      if (nodes[node][b].sub < 0) {
        int fresh = newNode();
        nodes[node][b].sub = fresh;
        // An entry that turns into a subtree drops any CID it held.
        nodes[node][b].cid = 0;
      }
      uint32_t mask = (uint32_t(1) << shift) - 1;
      addSpace(nodes[node][b].sub, start & mask, end & mask, n - 1);
    }
  }
  // This walks the tree by the upper bytes of start to the last-level node; if the code space does
  // not reach that node, the range is ignored.
  void addCids(uint32_t start, uint32_t end, int n, uint32_t first) {
    int node = 0;
    for (int i = 0; i < n - 1; ++i) {
      node = nodes[node][(start >> (8 * (n - 1 - i))) & 0xFF].sub;
      if (node < 0) return;
    }
    // Consecutive CIDs go to the last byte, and entries that lead to subtrees are left alone.
    // Example: <8140> <817E> 633 gives 0x40..0x7E under root[0x81] CIDs 633..695.
    for (uint32_t c = start & 0xFF; c <= (end & 0xFF); ++c)
      if (nodes[node][c].sub < 0) nodes[node][c].cid = first + (c - (start & 0xFF));
  }
  // The walk descends until it meets an entry with no subtree and returns that entry's CID (0 if
  // never set). If the code runs out inside the tree, the result is 0 with every byte used.
  uint32_t lookup(const uint8_t* b, int len, int* used) const {
    int node = 0;
    for (int i = 0; i < len; ++i) {
      const Entry& e = nodes[node][b[i]];
      if (e.sub < 0) {
        *used = i + 1;
        return e.cid;
      }
      node = e.sub;
    }
    *used = len;
    return 0;
  }
};

// This is the character source for PSTokenReader: a (string, position) pair that advances one byte
// per call and gives -1 at the end.
int textChar(void* data) {
  auto* p = static_cast<std::pair<const std::string*, size_t>*>(data);
  return p->second < p->first->size() ? static_cast<unsigned char>((*p->first)[p->second++]) : -1;
}

bool bounds(const char* a, const char* b, uint32_t* s, uint32_t* e, int* n) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  // Both bounds must be bracketed hex of equal length holding 1 to 4 bytes (4 to 10 characters
  // with the brackets). Example: "<8140>" has length 6, so n is 2 and the value is 0x8140.
  if (a[0] != '<' || b[0] != '<' || la != lb || la < 4 || la % 2 || la > 10) return false;
  *s = static_cast<uint32_t>(std::stoul(std::string(a + 1, la - 2), nullptr, 16));
  *e = static_cast<uint32_t>(std::stoul(std::string(b + 1, lb - 2), nullptr, 16));
  *n = static_cast<int>(la - 2) / 2;
  return true;
}

// Builds the plain tree from a CMap without usecmap (well-formed Adobe files).
void buildRef(const std::string& text, RefTree* ref) {
  std::pair<const std::string*, size_t> data(&text, 0);
  PSTokenReader r(textChar, &data);
  char t1[256], t2[256], t3[256];
  int n;
  // t1 trails t2 by one token, so t1 holds whatever came before a keyword (for example the count
  // in "100 begincidrange").
  if (!r.nextToken(t1, 256, &n)) return;
  while (r.nextToken(t2, 256, &n)) {
    uint32_t s, e;
    int bytes;
    if (!std::strcmp(t2, "begincodespacerange")) {
      while (r.nextToken(t1, 256, &n) && std::strcmp(t1, "endcodespacerange") && r.nextToken(t2, 256, &n))
        if (bounds(t1, t2, &s, &e, &bytes)) ref->addSpace(0, s, e, bytes);
      // Once the loop has matched the end keyword, the token after it goes into t1, so the outer
      // loop resumes with it as the previous token.
      r.nextToken(t1, 256, &n);
    } else if (!std::strcmp(t2, "begincidchar")) {
      // A single code is its own range, and its CID is the decimal token t2.
      while (r.nextToken(t1, 256, &n) && std::strcmp(t1, "endcidchar") && r.nextToken(t2, 256, &n))
        if (bounds(t1, t1, &s, &e, &bytes)) ref->addCids(s, s, bytes, static_cast<uint32_t>(std::stoul(t2)));
      r.nextToken(t1, 256, &n);
    } else if (!std::strcmp(t2, "begincidrange")) {
      while (r.nextToken(t1, 256, &n) && std::strcmp(t1, "endcidrange") && r.nextToken(t2, 256, &n) &&
             r.nextToken(t3, 256, &n))
        if (bounds(t1, t2, &s, &e, &bytes)) ref->addCids(s, e, bytes, static_cast<uint32_t>(std::stoul(t3)));
      r.nextToken(t1, 256, &n);
    } else {
      std::strcpy(t1, t2);
    }
  }
}

class SharedTreeTest : public ::testing::TestWithParam<AdobeMap> {};

TEST_P(SharedTreeTest, AnswersLikeThePlainTree) {
  const AdobeMap& p = GetParam();
  std::string folder = collectionFolder(p.collection);
  if (folder.empty()) GTEST_SKIP() << "Adobe cmap-resources not found";
  std::string text = readFile(folder + "/CMap/" + p.name);
  ASSERT_FALSE(text.empty());
  // buildRef does not follow usecmap, so a map that uses it could not be rebuilt here.
  ASSERT_EQ(std::string::npos, text.find("usecmap"));
  RefTree ref;
  buildRef(text, &ref);
  GString coll(p.collection), name(p.name);
  CodeToCidMap* map = CodeToCidMap::parseBytes(nullptr, &coll, &name, reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size());
  ASSERT_NE(nullptr, map);
  // The shared tree holds far fewer nodes than the plain one.
  EXPECT_LE(map->nodeCount(), ref.nodes.size());
  std::vector<std::vector<uint8_t>> probes;
  // All one- and two-byte codes are probed exhaustively; three- and four-byte codes are sampled at
  // random.
  for (int a = 0; a < 256; ++a) {
    probes.push_back({uint8_t(a)});
    for (int b = 0; b < 256; ++b) probes.push_back({uint8_t(a), uint8_t(b)});
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    uint32_t v = rng();
    // Bias towards the small leading bytes where the Unicode maps live.
    uint8_t b0 = (i & 1) ? 0 : uint8_t(v >> 24);
    probes.push_back({b0, uint8_t(v >> 16 & ((i & 2) ? 0x1F : 0xFF)), uint8_t(v >> 8), uint8_t(v)});
    probes.push_back({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8)});
  }
  int failures = 0;
  for (const auto& code : probes) {
    int used1 = -1, used2 = -1;
    uint32_t c1 = map->lookup(code.data(), static_cast<int>(code.size()), &used1);
    uint32_t c2 = ref.lookup(code.data(), static_cast<int>(code.size()), &used2);
    // The CID and the number of bytes consumed must both agree.
    if ((c1 != c2 || used1 != used2) && ++failures <= 10)
      ADD_FAILURE() << p.name << ": CID " << c1 << "/" << used1 << " where the plain tree gives " << c2 << "/" << used2;
  }
  EXPECT_EQ(0, failures);
  map->release();
}

INSTANTIATE_TEST_SUITE_P(Maps, SharedTreeTest,
                         ::testing::Values(AdobeMap{"Adobe-Japan1", "90ms-RKSJ-H", ""},
                                           AdobeMap{"Adobe-Japan1", "UniJIS-UTF16-H", ""},
                                           AdobeMap{"Adobe-Japan1", "UniJIS-UTF32-H", ""},
                                           AdobeMap{"Adobe-GB1", "UniGB-UTF8-H", ""},
                                           AdobeMap{"Adobe-CNS1", "CNS-EUC-H", ""},
                                           AdobeMap{"Adobe-Korea1", "UniKS-UCS2-H", ""}),
                         [](const ::testing::TestParamInfo<AdobeMap>& info) {
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(LargeCMaps, StayCompact) {
  std::string folder = collectionFolder("Adobe-GB1");
  if (folder.empty()) GTEST_SKIP() << "Adobe cmap-resources not found";
  // Its four-byte code space covers 126 x 10 x 126 leading byte sequences:
  // about 160,000 nodes in a plain tree.
  std::string text = readFile(folder + "/CMap/GBK2K-H");
  GString coll("Adobe-GB1"), name("GBK2K-H");
  CodeToCidMap* map = CodeToCidMap::parseBytes(nullptr, &coll, &name, reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size());
  ASSERT_NE(nullptr, map);
  // The plain tree would need about 160,000 nodes here, so this bound proves the sharing works.
  EXPECT_LT(map->nodeCount(), 5000u);
  map->release();
}

TEST(LargeCMaps, EveryAdobeCMapFitsIn64MB) {
  int parsed = 0;
  for (const char* collection : {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1"}) {
    std::string folder = collectionFolder(collection);
    if (folder.empty()) continue;
    ScopedSettings settings;
    GString coll(collection), dir((folder + "/CMap").c_str());
    settings->addCMapDir(&coll, &dir);
    for (const auto& e : fs::directory_iterator(folder + "/CMap")) {
      GString name(e.path().filename().string().c_str());
      CodeToCidMap* map = settings->getCodeToCidMap(&coll, &name);
      ASSERT_NE(nullptr, map) << name.cString();
      // size_t(64) << 20 is 67,108,864 bytes.
      EXPECT_LT(map->treeBytes(), size_t(64) << 20) << name.cString();
      map->release();
      ++parsed;
    }
  }
  // This skips when no collection folder was found at all; otherwise more than 150 maps must load.
  if (!parsed) GTEST_SKIP() << "Adobe cmap-resources not found";
  EXPECT_GT(parsed, 150);
}

// Digest of every code a map answers for, found through lookups alone: each
// byte value at each position where the tree goes on, with the CID and byte
// count it gives (so the codes that end in CID 0 count too).
struct MappingDigest {
  // These are the 64-bit FNV-1a offset basis and prime; mix feeds the four bytes of v low byte
  // first.
  uint64_t hash = 1469598103934665603ULL;
  uint64_t codes = 0;
  void mix(uint32_t v) {
    for (int i = 0; i < 4; ++i) hash = (hash ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ULL;
  }
  // Each byte value at this depth is probed, with the later bytes zeroed. If the lookup used more
  // bytes than depth + 1, the code goes on and the walk recurses; otherwise the byte count, the
  // code and the CID are recorded. Example: 81 at depth 0 uses 2 bytes and recurses, then 81 40 at
  // depth 1 uses 2 and is recorded as 0x81400000.
  void walk(const CodeToCidMap* map, uint8_t* code, int depth) {
    for (int b = 0; b < 256; ++b) {
      code[depth] = static_cast<uint8_t>(b);
      // Zeroing the tail keeps each probe, and the recorded code, the same from run to run.
      for (int i = depth + 1; i < 4; ++i) code[i] = 0;
      int used = 0;
      uint32_t cid = map->lookup(code, 4, &used);
      // At most four bytes are given, so the walk stops at the fourth.
      if (used > depth + 1 && depth < 3) {
        walk(map, code, depth + 1);
        continue;
      }
      mix(static_cast<uint32_t>(used));
      mix((uint32_t(code[0]) << 24) | (uint32_t(code[1]) << 16) | (uint32_t(code[2]) << 8) | code[3]);
      mix(cid);
      ++codes;
    }
  }
};

// Every mapping of every Adobe CMap, against the digests recorded from the
// plain tree of 256-entry nodes: a change to the tree's layout must give the
// same answers everywhere. PG_RECORD_CMAP_DIGESTS=path writes the digests
// instead (to record them again after a deliberate change of behaviour).
TEST(LargeCMaps, EveryMappingAsRecorded) {
  std::string expectedPath = mapFixture("adobe-cmap-digests.txt");
  // When this variable is set, the digests are written to that path rather than compared.
  const char* record = std::getenv("PG_RECORD_CMAP_DIGESTS");
  std::map<std::string, std::string> expected;
  if (!record) {
    std::ifstream in(expectedPath);
    std::string key, value;
    while (in >> key >> value) expected[key] = value;
    // Fewer than 150 entries means the digest file is missing or cut short.
    ASSERT_GT(expected.size(), 150u) << expectedPath;
  }
  std::map<std::string, std::string> got;
  for (const char* collection : {"Adobe-CNS1", "Adobe-GB1", "Adobe-Japan1", "Adobe-Korea1"}) {
    std::string folder = collectionFolder(collection);
    if (folder.empty()) continue;
    ScopedSettings settings;
    GString coll(collection), dir((folder + "/CMap").c_str());
    settings->addCMapDir(&coll, &dir);
    for (const auto& e : fs::directory_iterator(folder + "/CMap")) {
      std::string file = e.path().filename().string();
      GString name(file.c_str());
      CodeToCidMap* map = settings->getCodeToCidMap(&coll, &name);
      ASSERT_NE(nullptr, map) << file;
      MappingDigest d;
      // The writing mode goes in first, so an H map and a V map with the same codes still give
      // different digests.
      d.mix(static_cast<uint32_t>(map->writingMode()));
      uint8_t code[4] = {};
      // Identity maps are not walked; their digest holds only the writing mode and a code count of
      // 0.
      if (!map->isIdentity()) d.walk(map, code, 0);
      map->release();
      char text[64];
      // Each value is written as 16 hex digits of the hash, a slash, then the decimal count of
      // codes.
      std::snprintf(text, sizeof(text), "%016llx/%llu", static_cast<unsigned long long>(d.hash),
                    static_cast<unsigned long long>(d.codes));
      got[std::string(collection) + "/" + file] = text;
    }
  }
  if (got.empty()) GTEST_SKIP() << "Adobe cmap-resources not found";
  if (record) {
    std::ofstream out(record);
    for (const auto& g : got) out << g.first << " " << g.second << "\n";
    // A recording run ends here without comparing anything.
    return;
  }
  // The count check also catches maps added to or removed from the resources.
  EXPECT_EQ(expected.size(), got.size());
  for (const auto& g : got) {
    auto it = expected.find(g.first);
    EXPECT_TRUE(it != expected.end() && it->second == g.second)
        << g.first << ": digest/codes " << g.second << ", recorded " << (it == expected.end() ? "none" : it->second);
  }
}

}  // namespace
