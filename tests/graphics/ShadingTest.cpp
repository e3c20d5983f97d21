/*
 * Checks that shading and pattern objects built from the ObjectText.h text form carry the right
 * values. Most tests parse text into a PdfObject, pass it to GfxShading::parseObject or
 * GfxPattern::parseObject, and read the result back through accessors and colorAt. Mesh tests
 * check the bit reader, vertex and triangle tables, and patch point layouts. Some mesh tests skip
 * the dictionary and drive ShadingMeshParams::setUp and readMesh on a MemStream directly. The last
 * test loads numbered objects from a fixture file into an ObjectTextXref and compares a producer's
 * tensor patch with the interior computed for the same patch read as a Coons patch.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxPattern.h"
#include "engine/graphics/GfxShading.h"
#include "tests/graphics/ObjectText.h"

namespace {

// Releases the parsed object when it leaves scope, including on an early return from a failed
// ASSERT, so a stream it holds stays usable for the whole scope.
struct Parsed {
  PdfObject obj;
  ~Parsed() { obj.release(); }
};

// Parses with no xref, so the text must not contain references. Bad text records a non-fatal
// failure and returns null. Otherwise it returns whatever parseObject gives, null when the shading
// is rejected. The rejection tests therefore depend on their text parsing as a value.
std::unique_ptr<GfxShading> parseShading(const std::string& text) {
  Parsed p;
  if (!parseObjectText(text, &p.obj)) {
    ADD_FAILURE() << "bad object text: " << text;
    return nullptr;
  }
  // parseObject runs while p still holds the object; p releases it only after the shading has been
  // built.
  return std::unique_ptr<GfxShading>(GfxShading::parseObject(&p.obj));
}

std::unique_ptr<GfxPattern> parsePattern(const std::string& text) {
  Parsed p;
  if (!parseObjectText(text, &p.obj)) {
    ADD_FAILURE() << "bad object text: " << text;
    return nullptr;
  }
  return std::unique_ptr<GfxPattern>(GfxPattern::parseObject(&p.obj));
}

// A type 2 function from 0..1 to one output going linearly from 0 to 1 (C0 0, C1 1, exponent 1),
// so t maps to t.
const char* const kLinear = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

TEST(ShadingBitReaderTest, ReadsFieldsAcrossBytes) {
  // p owns the stream until the end of the test, so both readers below read from it.
  Parsed p;
  ASSERT_TRUE(parseObjectText("<< >> stream <ABCD 12345678 9A>", &p.obj));
  // Fields come most significant bit first: the first 12 bits of AB CD give 0xABC and leave the D
  // nibble for the next read.
  ShadingBitReader r(p.obj.streamValue());
  uint32_t v;
  ASSERT_TRUE(r.readBits(12, v));
  EXPECT_EQ(0xABCu, v);
  ASSERT_TRUE(r.readBits(4, v));
  EXPECT_EQ(0xDu, v);
  ASSERT_TRUE(r.readBits(32, v));
  EXPECT_EQ(0x12345678u, v);
  ASSERT_TRUE(r.readBits(3, v));
  EXPECT_EQ(4u, v);  // 100 of 1001 1010
  // The flush drops the five bits left of 0x9A. No bytes remain, so reads of 1 and 8 bits both
  // fail.
  r.flushBits();
  EXPECT_FALSE(r.readBits(1, v));
  EXPECT_FALSE(r.readBits(8, v));

  // A flush drops what is left of the byte.
  ShadingBitReader r2(p.obj.streamValue());
  // The expected 0x12 shows r2 starts at byte 0. After 12 bits the D nibble is pending, and the
  // flush skips it.
  ASSERT_TRUE(r2.readBits(12, v));
  r2.flushBits();
  ASSERT_TRUE(r2.readBits(8, v));
  EXPECT_EQ(0x12u, v);
  // Counts outside 1..32 read nothing.
  EXPECT_FALSE(r2.readBits(0, v));
  EXPECT_FALSE(r2.readBits(33, v));
  r2.close();
}

// Byte i is i & 0xFF, so byte 4094 is 0xFE, 4095 is 0xFF, 4096 is 0x00 and 4097 is 0x01.
TEST(ShadingBitReaderTest, FieldsAcrossReadBlocksAndTheEnd) {
  // 5,000 bytes of i & 0xFF: the reader's 4 KiB blocks split a field.
  std::string hex;
  const char* digits = "0123456789ABCDEF";
  for (int i = 0; i < 5000; ++i) {
    hex += digits[(i >> 4) & 15];
    hex += digits[i & 15];
  }
  Parsed p;
  ASSERT_TRUE(parseObjectText(("<< >> stream <" + hex + ">").c_str(), &p.obj));
  ShadingBitReader r(p.obj.streamValue());
  uint32_t v;
  // Reading 4094 whole bytes leaves two bytes before the 4096-byte edge, so the 24-bit field after
  // the next nibble straddles it.
  for (int i = 0; i < 4094; ++i) ASSERT_TRUE(r.readBits(8, v));
  ASSERT_TRUE(r.readBits(4, v));  // high half of byte 4094 (0xFE)
  EXPECT_EQ(0xFu, v);
  ASSERT_TRUE(r.readBits(24, v));  // 0xE, bytes 4095 and 4096, high half of 4097
  EXPECT_EQ(0xEFF000u, v);
  ASSERT_TRUE(r.readBits(4, v));
  EXPECT_EQ(1u, v);
  // Bytes 4098 to 4999 remain, 902 bytes, which is exactly 451 16-bit fields. The loop stops at
  // the end, and a further 1-bit read also fails.
  int fields = 0;
  while (r.readBits(16, v)) ++fields;
  EXPECT_EQ((5000 - 4098) / 2, fields);
  EXPECT_FALSE(r.readBits(1, v));
  r.close();
}

TEST(ShadingTest, IntegerPower) {
  // Covers a zero exponent, a result above 32-bit int range, a negative exponent and a negative
  // base; the 0.125 and 2^32 results are floating point values.
  EXPECT_EQ(1, integerPower(2, 0));
  EXPECT_EQ(1024, integerPower(2, 10));
  EXPECT_EQ(4294967296.0, integerPower(2, 32));
  EXPECT_EQ(0.125, integerPower(2, -3));
  EXPECT_EQ(-27, integerPower(-3, 3));
}

// DeviceGray has one component, so Decode here holds six numbers: the x range, the y range and the
// gray range.
std::string meshDict(int type, const std::string& extra) {
  std::string d = "<< /ShadingType " + std::to_string(type) + " /ColorSpace /DeviceGray " + extra;
  return d + " >>";
}

// Assumes sh is a triangle mesh (types 4 and 5 here). Collects each triangle's three vertex
// indices in table order.
std::vector<std::vector<int>> triangles(const GfxShading* sh) {
  auto* g = static_cast<const GfxGouraudTriangleShading*>(sh);
  std::vector<std::vector<int>> out;
  for (int i = 0; i < g->triangleCount(); ++i) {
    int a, b, c;
    g->triangle(i, a, b, c);
    out.push_back({a, b, c});
  }
  return out;
}

// A mesh text, its expected vertex count and its expected triangle index triples.
struct MeshCase {
  std::string text;
  int vertices;
  std::vector<std::vector<int>> triangles;
};

TEST(TriangleMeshTest, BuildsTriangleTables) {
  // Free-form vertices are four bytes: flag, x, y, gray. x and y codes decode to 0..255 and gray
  // to 0..1. In the first case, flag 1 reuses the last two vertices of {0,1,2} to give {1,2,3},
  // and flag 2 reuses the first and last of {1,2,3} to give {1,3,4}.
  const std::string free8 = "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]";
  // Lattice vertices have no flag, so each is three bytes.
  const std::string lattice8 = "/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 255 0 255 0 1]";
  // For a lattice of w vertices per row, the cell with top-left vertex k gives triangles {k, k+1,
  // k+w} and {k+1, k+w, k+w+1}. With w 3, k 0 and 1 give the four triangles of the six-vertex
  // case. A row of one vertex forms no cell.
  const MeshCase cases[] = {
    // Flags 0, x, x, 1, 2: the flags of the two vertices after a 0 do not count.
    {meshDict(4, free8) + " stream <00000000 05100040 07001080 011010FF 02202000>", 5, {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}}},
    // A 0 flag after a full triangle starts a new one.
    {meshDict(4, free8) + " stream <00000000 00100040 00001080 00505050 01606060 02707070 00101010>", 7,
     {{0, 1, 2}, {3, 4, 5}}},
    // An incomplete last vertex is dropped.
    {meshDict(4, free8) + " stream <00000000 05100040 07001080 0110>", 3, {{0, 1, 2}}},
    {meshDict(4, free8) + " stream <>", 0, {}},
    // Two per row, five vertices: two rows, the fifth belongs to no triangle.
    {meshDict(5, lattice8) + " stream <000000 100000 001000 101000 202020>", 5, {{0, 1, 2}, {1, 2, 3}}},
    {meshDict(5, "/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 3 /Decode [0 255 0 255 0 1]") +
         " stream <000000 100000 200000 001000 101000 201000>",
     6, {{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}}},
    {meshDict(5, lattice8) + " stream <>", 0, {}},
    {meshDict(5, "/BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 1 /Decode [0 255 0 255 0 1]") +
         " stream <000000 100000 001000>",
     3, {}},
  };
  // Each case must parse. Vertex count and triangle list are compared with the text attached to
  // the message.
  for (const MeshCase& c : cases) {
    auto sh = parseShading(c.text);
    ASSERT_TRUE(sh) << c.text;
    EXPECT_EQ(c.vertices, static_cast<GfxGouraudTriangleShading*>(sh.get())->vertexCount()) << c.text;
    EXPECT_EQ(c.triangles, triangles(sh.get())) << c.text;
  }
}

// 04BC is 00 0001 0010 1111 plus two pad bits: flag 0, x 1, y -15 + 2 = -13, gray 15/15 = 1,
// stored as 65536. 3C00 gives x 15 and gray 0. 0CE0 gives x 3 and gray 8/15. The trailing FF is
// too short for a vertex and is dropped.
TEST(TriangleMeshTest, DecodesPackedFields) {
  // 2-bit flags, 4-bit coordinates and components: 14 bits, padded to 16.
  auto sh = parseShading(meshDict(4, "/BitsPerCoordinate 4 /BitsPerComponent 4 /BitsPerFlag 2 "
                                     "/Decode [0 15 -15 0 0 1]") +
                         " stream <04BC 3C00 0CE0 FF>");
  ASSERT_TRUE(sh);
  auto* g = static_cast<GfxGouraudTriangleShading*>(sh.get());
  ASSERT_EQ(3, g->vertexCount());
  EXPECT_DOUBLE_EQ(1, g->vertex(0).x);
  EXPECT_DOUBLE_EQ(-13, g->vertex(0).y);
  EXPECT_EQ(65536, g->vertex(0).color.c[0]);
  EXPECT_DOUBLE_EQ(15, g->vertex(1).x);
  EXPECT_EQ(gfxDoubleToColor(8 / 15.0), g->vertex(2).color.c[0]);
  double x0, y0, x1, y1, x2, y2;
  GfxColorValue c0, c1, c2;
  g->triangleAt(0, x0, y0, c0, x1, y1, c1, x2, y2, c2);
  EXPECT_DOUBLE_EQ(3, x2);
  EXPECT_EQ(0, c1.c[0]);

  // 32-bit coordinates span the whole Decode range.
  auto wide = parseShading(meshDict(5, "/BitsPerCoordinate 32 /BitsPerComponent 16 /VerticesPerRow 2 "
                                       "/Decode [0 100 -50 50 0 1 0 1]") +
                           " stream <FFFFFFFF 00000000 FFFF 0000>");
  ASSERT_TRUE(wide);
  auto* w = static_cast<GfxGouraudTriangleShading*>(wide.get());
  ASSERT_EQ(1, w->vertexCount());
  EXPECT_DOUBLE_EQ(100, w->vertex(0).x);
  EXPECT_DOUBLE_EQ(-50, w->vertex(0).y);
  EXPECT_EQ(65536, w->vertex(0).color.c[0]);
  EXPECT_EQ(0, w->vertex(0).color.c[1]);
}

TEST(TriangleMeshTest, VertexCountIsCapped) {
  // One byte per vertex (1-bit fields, then the flush to a byte).
  std::vector<uint8_t> data((size_t)gfxMaxMeshVertices + 100, 0xA0);
  MemStream str(data.data(), 0, (int64_t)data.size(), nullptr);
  ShadingMeshParams p;
  const double decode[6] = {0, 1, 0, 1, 0, 1};
  // Coordinate bits 1, component bits 1, no flag bits, and a six-number Decode of 0..1 ranges, so
  // the codes are the values.
  ASSERT_TRUE(p.setUp(1, 1, 0, decode, 6));
  // Set by hand because no dictionary supplies VerticesPerRow here.
  p.vertsPerRow = 2;
  GfxGouraudTriangleShading sh(5);
  // The stream holds 100 more vertices than the cap, so reading stops at gfxMaxMeshVertices.
  sh.readMesh(&str, p);
  EXPECT_EQ(gfxMaxMeshVertices, sh.vertexCount());
  // Two per row makes cap/2 rows and cap/2 - 1 cells of two triangles each, cap - 2 triangles in
  // all.
  EXPECT_EQ(gfxMaxMeshVertices - 2, sh.triangleCount());
  EXPECT_EQ(1, sh.vertex(7).x);
  EXPECT_EQ(0, sh.vertex(7).y);
}

// Fields packed most significant bit first, each vertex padded to a byte.
struct BitWriter {
  // Output bytes; a new byte is appended when the last one is full.
  std::vector<uint8_t> bytes;
  // Starting at 8 makes the first put append a byte. pad() resets to 8 so the next field starts a
  // fresh byte and the unused low bits stay zero.
  int used = 8;
  // Writes the low `bits` bits of v from the highest down, each into mask 0x80 >> used. For
  // example put(4, 0xA) on an empty writer gives 0xA0.
  void put(int bits, uint32_t v) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((v >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> used);
      ++used;
    }
  }
  void pad() { used = 8; }
};

TEST(TriangleMeshTest, StoredCodesDecodeAsWhenRead) {
  // Vertices keep their codes in 1, 2 or 4 bytes by bit count and decode
  // on use: the same doubles and components as decoding while reading,
  // in copies too, at each width's edges.
  const int widths[][2] = {{1, 1}, {8, 8}, {9, 3}, {12, 16}, {16, 9}, {17, 24}, {24, 17}, {32, 32}, {31, 12}};
  // The x range, then a descending y range, then three component ranges: 0.25..0.75, descending
  // 1..0, and -0.5..2, which reaches past 0..1.
  const double decode[10] = {-7, 9.5, 100, -3, 0.25, 0.75, 1, 0, -0.5, 2};
  for (const auto& w : widths) {
    const int cb = w[0], kb = w[1];
    ShadingMeshParams p;
    ASSERT_TRUE(p.setUp(cb, kb, 8, decode, 10));
    // The largest code of each width. integerPower yields a floating value, so 2^32 - 1 converts
    // exactly to uint32_t for 32 bits.
    const uint32_t cMax = (uint32_t)(integerPower(2, cb) - 1), kMax = (uint32_t)(integerPower(2, kb) - 1);
    // Rows are vertices and columns are x, y and three components. The first two rows hit the ends
    // of each code range and the third takes middle values. kMax - 1 + (kMax == 1) is kMax - 1,
    // except 1 for 1-bit components.
    const uint32_t codes[][5] = {{0, cMax, 0, kMax, kMax / 3},
                                 {cMax, 0, kMax, 0, 1},
                                 {cMax / 3, cMax / 2 + 1, kMax / 2, kMax - 1 + (kMax == 1), kMax / 5}};
    BitWriter bw;
    // Each vertex is an 8-bit zero flag, two coordinates and three components, padded to a byte.
    // Three zero flags form one triangle.
    for (const auto& c : codes) {
      bw.put(8, 0);
      bw.put(cb, c[0]);
      bw.put(cb, c[1]);
      for (int k = 0; k < 3; ++k) bw.put(kb, c[2 + k]);
      bw.pad();
    }
    MemStream str(bw.bytes.data(), 0, (int64_t)bw.bytes.size(), nullptr);
    GfxGouraudTriangleShading read(4);
    read.readMesh(&str, p);
    // The checks below read the copy, so copied vertices must decode like those read from the
    // stream.
    std::unique_ptr<GfxShading> copied(read.copy());
    const auto* g = static_cast<const GfxGouraudTriangleShading*>(copied.get());
    ASSERT_EQ(3, g->vertexCount()) << cb << " " << kb;
    ASSERT_EQ(1, g->triangleCount());
    double x[3], y[3], t[3];
    GfxColorValue c[3];
    g->triangleAt(0, x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2]);
    g->trianglePoints(0, x, y, t);
    for (int i = 0; i < 3; ++i) {
      const GfxMeshVertex v = g->vertex(i);
      // An exact comparison: the stored code must decode to xMin + xMul * code bit for bit, not
      // merely close to it.
      EXPECT_EQ(p.xMin + p.xMul * codes[i][0], v.x) << cb << " " << i;
      EXPECT_EQ(p.yMin + p.yMul * codes[i][1], v.y) << cb << " " << i;
      EXPECT_EQ(v.x, x[i]);
      EXPECT_EQ(v.y, y[i]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(gfxDoubleToColor(p.cMin[k] + p.cMul[k] * codes[i][2 + k]), v.color.c[k]) << kb << " " << i << k;
        EXPECT_EQ(v.color.c[k], c[i].c[k]);
      }
      // Only three components are decoded, so the fourth stays zero.
      EXPECT_EQ(0, c[i].c[3]);
      // trianglePoints reports each vertex's t as its first colour component divided by 65536.
      EXPECT_EQ(v.color.c[0] / 65536.0, t[i]);
    }
  }
}

TEST(TriangleMeshTest, RejectsBadEntries) {
  // Each text gets one four-byte vertex as a stream, so a rejection comes from the dictionary.
  const char* const rest = " stream <00000000>";
  // Each entry holds one fault: a zero or too large bit count for coordinates, components or
  // flags; no BitsPerFlag for type 4; no VerticesPerRow for type 5; a Decode that is short or not
  // all numbers; or a Function that is a number.
  const std::string bad[] = {
    meshDict(4, "/BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 0 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 40 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 0 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 33 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]"),
    meshDict(5, "/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 /x]"),
    meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function 5"),
  };
  for (const std::string& text : bad) EXPECT_FALSE(parseShading(text + rest)) << text;
  // Mesh data must come in a stream.
  EXPECT_FALSE(parseShading(meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]")));
}

TEST(TriangleMeshTest, FunctionOutputsStayInsideTheColour) {
  // 32 functions of three outputs each: the last ones would write past
  // component 31.
  std::string funcs;
  // Thirty-two functions is the most accepted; the 33 in CommonEntriesAndFailures is rejected.
  for (int i = 0; i < 32; ++i) funcs += " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";
  auto sh = parseShading(meshDict(4, "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                                     "/Decode [0 255 0 255 0 1] /Function [" + funcs + "]") +
                         " stream <00000080 00100080 00001080>");
  ASSERT_TRUE(sh);
  ASSERT_EQ(32, sh->functionCount());
  double x0, y0, x1, y1, x2, y2;
  GfxColorValue c[4];
  // c[3] directly follows c[2] in the array, so a write beyond c[2]'s components would overwrite
  // the -7s.
  for (int& v : c[3].c) v = -7;  // canary after the third colour
  static_cast<GfxGouraudTriangleShading*>(sh.get())->triangleAt(0, x0, y0, c[0], x1, y1, c[1], x2, y2, c[2]);
  // Vertex 2's gray byte is 0x80, so t is 128/255, and the last function's first output at t lands
  // in component 31.
  EXPECT_EQ(gfxDoubleToColor(128 / 255.0), c[2].c[31]);
  EXPECT_EQ(-7, c[3].c[0]);

  auto axial = parseShading("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [" + funcs + "] >>");
  ASSERT_TRUE(axial);
  GfxColorValue a[2];
  for (int& v : a[1].c) v = -7;
  static_cast<GfxAxialShading*>(axial.get())->colorAt(0.5, a[0]);
  // At t 0.5 the last function gives 0.5, 32768, in component 31, and the canary in a[1] is
  // untouched.
  EXPECT_EQ(32768, a[0].c[31]);
  EXPECT_EQ(-7, a[1].c[0]);
}

// With Decode 0..255 for every field, codes are the values themselves: a colour byte 3 becomes 3,
// stored as 3 * 65536.
std::string patchDict(int type, const std::string& extra = "") {
  return "<< /ShadingType " + std::to_string(type) +
         " /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 255 0 255 0 255] " + extra + " >>";
}

// A 30 x 30 Coons patch on a regular grid, corner colours 1 2 3 4.
const char* const kGridPatch = "00 0000 000A 0014 001E 0A1E 141E 1E1E 1E14 1E0A 1E00 1400 0A00 01020304";

TEST(PatchMeshTest, FillsPointsInOrderAndComputesTheInterior) {
  auto sh = parseShading(patchDict(6) + " stream <" + kGridPatch +
                         " 02 281E 321E 3C1E 3C14 3C0A 3C00 3200 2800 0506>");
  ASSERT_TRUE(sh);
  auto* pm = static_cast<GfxPatchMeshShading*>(sh.get());
  ASSERT_EQ(2, pm->patchCount());
  const GfxMeshPatch& p = pm->patch(0);
  // On a regular grid every point sits at (10 i, 10 j) in this layout.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_DOUBLE_EQ(10 * i, p.x[i][j]) << i << j;
      EXPECT_DOUBLE_EQ(10 * j, p.y[i][j]) << i << j;
    }
  }
  // Corner colours in data order go to p00, p03, p33 and p30, held at color[0][0], [0][1], [1][1]
  // and [1][0].
  EXPECT_EQ(1 * 65536, p.color[0][0].c[0]);
  EXPECT_EQ(2 * 65536, p.color[0][1].c[0]);
  EXPECT_EQ(3 * 65536, p.color[1][1].c[0]);
  EXPECT_EQ(4 * 65536, p.color[1][0].c[0]);

  // Flag 2 starts from the bottom edge p33 p32 p31 p30 and its colours.
  const GfxMeshPatch& q = pm->patch(1);
  const double edge[4][2] = {{30, 30}, {30, 20}, {30, 10}, {30, 0}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(edge[j][0], q.x[0][j]);
    EXPECT_DOUBLE_EQ(edge[j][1], q.y[0][j]);
  }
  EXPECT_EQ(3 * 65536, q.color[0][0].c[0]);
  EXPECT_EQ(4 * 65536, q.color[0][1].c[0]);
  EXPECT_EQ(5 * 65536, q.color[1][1].c[0]);
  EXPECT_EQ(6 * 65536, q.color[1][0].c[0]);
  // The eight new points continue the boundary order from p13 to p10: the first, (40,30), lands at
  // p13 and the last, (40,0), at p10.
  EXPECT_DOUBLE_EQ(40, q.x[1][3]);
  EXPECT_DOUBLE_EQ(40, q.x[1][0]);
  EXPECT_DOUBLE_EQ(0, q.y[1][0]);
}

TEST(PatchMeshTest, FlagsThatShareNothingAndDamagedData) {
  struct FlagCase {
    std::string data;
    int patches;
  };
  // Patch counts for unusual flags and cut data. With flags 1 and then 3 after a full patch, all
  // three patches are kept.
  const FlagCase cases[] = {
    // A first patch flagged 1 is read as a full patch.
    {"01" + std::string(kGridPatch).substr(2), 1},
    // A flag above 3 ends the data.
    {std::string(kGridPatch) + " 04 281E 321E 3C1E 3C14 3C0A 3C00 3200 2800 0506", 1},
    {std::string(kGridPatch) + " FF", 1},
    // A patch cut short is dropped.
    {std::string(kGridPatch) + " 01 281E 321E", 1},
    {std::string(kGridPatch) + " 01 281E 321E 3C1E 3C14 3C0A 3C00 3200 2800 0506 "
                               " 03 281E 321E 3C1E 3C14 3C0A 3C00 3200 2800 0708",
     3},
    {"", 0},
  };
  // Each stream must still parse even when its data is damaged or empty.
  for (const FlagCase& c : cases) {
    auto sh = parseShading(patchDict(6) + " stream <" + c.data + ">");
    ASSERT_TRUE(sh) << c.data;
    EXPECT_EQ(c.patches, static_cast<GfxPatchMeshShading*>(sh.get())->patchCount()) << c.data;
  }
  // Patch 1 is flagged 3, so its shared edge comes from patch 0: p30 (30,0) down to p00 (0,0).
  auto sh = parseShading(patchDict(6) + " stream <" + std::string(kGridPatch) +
                         " 03 281E 321E 3C1E 3C14 3C0A 3C00 3200 2800 0708>");
  const GfxMeshPatch& q = static_cast<GfxPatchMeshShading*>(sh.get())->patch(1);
  // Flag 3: p30 p20 p10 p00 of the first patch, colours of p30 and p00.
  EXPECT_DOUBLE_EQ(30, q.x[0][0]);
  EXPECT_DOUBLE_EQ(0, q.x[0][3]);
  EXPECT_EQ(4 * 65536, q.color[0][0].c[0]);
  EXPECT_EQ(1 * 65536, q.color[0][1].c[0]);
}

TEST(PatchMeshTest, TensorPatchesReadTheirInterior) {
  // The substring keeps the flag and the twelve boundary points, each five characters with its
  // space. Four interior points follow, then the colours.
  auto sh = parseShading(patchDict(7) + " stream <" + std::string(kGridPatch).substr(0, 2 + 5 * 12) +
                         " 0B0B 0C15 1515 1B0C 01020304>");
  ASSERT_TRUE(sh);
  auto* pm = static_cast<GfxPatchMeshShading*>(sh.get());
  ASSERT_EQ(1, pm->patchCount());
  const GfxMeshPatch& p = pm->patch(0);
  // Interior points are read in the order p11, p12, p22, p21: (11,11), (12,21), (21,21), (27,12).
  EXPECT_DOUBLE_EQ(11, p.x[1][1]);
  EXPECT_DOUBLE_EQ(12, p.x[1][2]);
  EXPECT_DOUBLE_EQ(21, p.y[1][2]);
  EXPECT_DOUBLE_EQ(21, p.x[2][2]);
  EXPECT_DOUBLE_EQ(27, p.x[2][1]);
  EXPECT_EQ(4 * 65536, p.color[1][0].c[0]);
}

TEST(ShadingTest, FunctionAxialAndRadialEntries) {
  // The type 4 function computes (x + y) / 3, so at (2, 1) it gives 1, stored as 65536.
  auto f = parseShading("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 0 1] /Function "
                        "<< /FunctionType 4 /Domain [0 2 0 1] /Range [0 1] >> rawstream ({ add 3 div }) >>");
  ASSERT_TRUE(f);
  auto* fs = static_cast<GfxFunctionShading*>(f.get());
  EXPECT_EQ(0, fs->x0);
  EXPECT_EQ(2, fs->x1);
  EXPECT_EQ(0, fs->y0);
  EXPECT_EQ(1, fs->y1);
  GfxColorValue c{};
  fs->colorAt(2, 1, c);
  EXPECT_EQ(65536, c.c[0]);

  // One function per component.
  auto ax = parseShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Extend [true false] "
                                     "/Domain [0 2] /Function [") + kLinear +
                         " << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> "
                         "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >> ] >>");
  ASSERT_TRUE(ax);
  auto* as = static_cast<GfxAxialShading*>(ax.get());
  EXPECT_TRUE(as->extendStart);
  EXPECT_FALSE(as->extendEnd);
  EXPECT_EQ(2, as->t1);
  as->colorAt(0.25, c);
  EXPECT_EQ(16384, c.c[0]);
  EXPECT_EQ(49152, c.c[1]);
  EXPECT_EQ(32768, c.c[2]);

  // Coords hold two circles, so r1 is the sixth number, 10. The one-number Background fits
  // DeviceGray.
  auto rad = parseShading(std::string("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 5 5 10] /Function ") +
                          kLinear + " /Background [0.5] /BBox [0 0 10 20] >>");
  ASSERT_TRUE(rad);
  auto* rs = static_cast<GfxRadialShading*>(rad.get());
  EXPECT_EQ(10, rs->r1);
  EXPECT_TRUE(rs->hasBackground());
  EXPECT_EQ(32768, rs->background().c[0]);
  ASSERT_TRUE(rs->hasBBox());
  double b0, b1, b2, b3;
  rs->bbox(b0, b1, b2, b3);
  EXPECT_EQ(20, b3);

  // Copies are deep.
  std::unique_ptr<GfxShading> copy(ax->copy());
  ax.reset();
  static_cast<GfxAxialShading*>(copy.get())->colorAt(1, c);
  EXPECT_EQ(65536, c.c[0]);
  EXPECT_EQ(csDeviceRGB, copy->colorSpace()->kind());
}

TEST(ShadingTest, CommonEntriesAndFailures) {
  // A one-number Background does not fit DeviceRGB's three components. The shading still parses
  // but reports no background.
  auto wrongBg = parseShading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function ") +
                              "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> /Background [1] >>");
  ASSERT_TRUE(wrongBg);
  EXPECT_FALSE(wrongBg->hasBackground());
  EXPECT_FALSE(wrongBg->hasBBox());

  std::string f33;
  for (int i = 0; i < 33; ++i) f33 += std::string(" ") + kLinear;
  // Each entry holds one fault: 33 functions, three Coords for an axial shading, no Function, an
  // unknown or missing colour space, four Coords for a radial shading, function entries that are
  // not functions, type 8, a non-integer type, and an array in place of a dictionary.
  const std::string bad[] = {
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [" + f33 + "] >>",
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1] /Function " + std::string(kLinear) + " >>",
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] >>",
    "<< /ShadingType 2 /ColorSpace /Foo /Coords [0 0 1 0] /Function " + std::string(kLinear) + " >>",
    "<< /ShadingType 2 /Coords [0 0 1 0] /Function " + std::string(kLinear) + " >>",
    "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " + std::string(kLinear) + " >>",
    "<< /ShadingType 1 /ColorSpace /DeviceGray /Function [ /Identity 7 ] >>",
    "<< /ShadingType 8 /ColorSpace /DeviceGray >>",
    "<< /ShadingType 2.0 /ColorSpace /DeviceGray >>",
    "[ /ShadingType 2 ]",
  };
  for (const std::string& text : bad) EXPECT_FALSE(parseShading(text)) << text;
}

TEST(PatternTest, TilingAndShadingPatterns) {
  // The BBox's fourth entry is a name. TilingType is absent, and the expected 1 below shows its
  // default.
  auto t = parsePattern("<< /PatternType 1 /PaintType 2 /BBox [0 0 10 /x] /XStep 12 /YStep 14.5 "
                        "/Resources << /Font << >> >> /Matrix [2 0 0 2 5 6] >> rawstream (0 0 10 10 re f)");
  ASSERT_TRUE(t);
  EXPECT_EQ(1, t->type());
  auto* tp = static_cast<GfxTilingPattern*>(t.get());
  EXPECT_EQ(2, tp->paintType);
  EXPECT_EQ(1, tp->tilingType);
  EXPECT_EQ(10, tp->bbox[2]);
  EXPECT_EQ(1, tp->bbox[3]);  // non-numeric entry keeps its default
  EXPECT_EQ(14.5, tp->yStep);
  EXPECT_EQ(6, tp->matrix[5]);
  EXPECT_TRUE(tp->resources()->isDict());
  EXPECT_TRUE(tp->contentStream()->isStream());

  // t is destroyed before the copy is used, so the copy keeps its resources and content stream.
  // The rewind lets its data be read from the first byte, '0'.
  std::unique_ptr<GfxPattern> copy(t->copy());
  t.reset();
  auto* tc = static_cast<GfxTilingPattern*>(copy.get());
  EXPECT_TRUE(tc->resources()->isDict());
  ASSERT_TRUE(tc->contentStream()->isStream());
  Stream* s = tc->contentStream()->streamValue();
  s->rewind();
  EXPECT_EQ('0', s->readByte());

  // A Resources entry that is not a dictionary reads back as null rather than failing the pattern.
  auto noRes = parsePattern("<< /PatternType 1 /Resources 5 >> rawstream ()");
  ASSERT_TRUE(noRes);
  EXPECT_TRUE(static_cast<GfxTilingPattern*>(noRes.get())->resources()->isNull());

  auto sp = parsePattern(std::string("<< /PatternType 2 /Matrix [1 0 0 1 3 4] /Shading << /ShadingType 2 "
                                     "/ColorSpace /DeviceGray /Coords [0 0 1 0] /Function ") +
                         kLinear + " >> >>");
  ASSERT_TRUE(sp);
  EXPECT_EQ(2, sp->type());
  EXPECT_EQ(4, static_cast<GfxShadingPattern*>(sp.get())->matrix[5]);
  std::unique_ptr<GfxPattern> spCopy(sp->copy());
  sp.reset();
  EXPECT_EQ(2, static_cast<GfxShadingPattern*>(spCopy.get())->getShading()->type());

  // Rejected: a tiling pattern without a stream, a shading pattern given as a stream, a Shading
  // that is a number, PatternType 3, an empty dictionary, and a name.
  const std::string bad[] = {
    "<< /PatternType 1 >>",
    std::string("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function ") +
        kLinear + " >> >> rawstream ()",
    "<< /PatternType 2 /Shading 5 >>",
    "<< /PatternType 3 >>",
    "<< >>",
    "/Pattern",
  };
  for (const std::string& text : bad) EXPECT_FALSE(parsePattern(text)) << text;
}

}  // namespace

namespace {

// Objects of a fixture file: "<number> <object text>" per line.
std::map<int, std::string> loadFixture(const std::string& name) {
  // PG_TEST_DATA_DIR is given at build time. A missing file records a failure and yields an empty
  // map.
  std::ifstream in(std::string(PG_TEST_DATA_DIR) + "/graphics/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::map<int, std::string> objs;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are skipped. When a number repeats, the later line
    // replaces the earlier.
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    objs[std::stoi(line.substr(0, sp))] = line.substr(sp + 1);
  }
  return objs;
}

std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  // Takes two characters at a time, so the text must be unbroken hex digits; a trailing odd digit
  // is ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((uint8_t)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string toHex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST(ProducerFixtureTest, CairoShadings) {
  const std::map<int, std::string> objs = loadFixture("cairo-shadings.txt");
  ObjectTextXref xref;
  // Each object is defined under its number with generation 0, which the fetch below matches.
  for (const auto& kv : objs) ASSERT_TRUE(xref.define(kv.first, kv.second)) << kv.second;
  std::map<int, std::unique_ptr<GfxShading>> byType;
  std::string meshText;
  for (const auto& kv : objs) {
    PdfObject obj;
    xref.fetch(kv.first, 0, &obj);
    // Objects that are not shadings return null and are skipped. The type 7 object's text is kept
    // for the Coons comparison.
    if (GfxShading* sh = GfxShading::parseObject(&obj)) {
      if (sh->type() == 7) meshText = kv.second;
      byType[sh->type()].reset(sh);
    }
    obj.release();
  }
  // Exactly three shading types are expected, keyed 2, 3 and 7; a repeated type keeps the last
  // one.
  ASSERT_EQ(3u, byType.size());

  // Three stops through a stitching function.
  auto* axial = static_cast<GfxAxialShading*>(byType[2].get());
  ASSERT_TRUE(axial);
  GfxColorValue c{};
  axial->colorAt(0.25, c);
  EXPECT_EQ(32768, c.c[0]);
  EXPECT_EQ(32768, c.c[1]);
  EXPECT_EQ(0, c.c[2]);
  axial->colorAt(0.75, c);
  EXPECT_EQ(0, c.c[0]);
  EXPECT_EQ(32768, c.c[1]);
  EXPECT_EQ(32768, c.c[2]);
  EXPECT_TRUE(axial->extendStart && axial->extendEnd);

  auto* radial = static_cast<GfxRadialShading*>(byType[3].get());
  ASSERT_TRUE(radial);
  EXPECT_EQ(40, radial->r1);
  radial->colorAt(0.5, c);
  EXPECT_EQ(32768, c.c[2]);

  // The tensor patch holds the points and corner colours it was drawn with.
  auto* mesh = static_cast<GfxPatchMeshShading*>(byType[7].get());
  ASSERT_TRUE(mesh);
  ASSERT_EQ(1, mesh->patchCount());
  const GfxMeshPatch& p = mesh->patch(0);
  struct Point {
    int i, j;
    double x, y;
  };
  // Straight edges hold their inner control points at thirds. p13 is 10 + (150 - 10) / 3 down the
  // right edge, and p20 is 140/3 above p30 on the left.
  const Point boundary[] = {{0, 0, 10, 10},      {0, 1, 60, 0},    {0, 2, 100, 20},   {0, 3, 150, 10},
                            {1, 3, 150, 10 + 140.0 / 3}, {3, 3, 150, 150}, {3, 0, 10, 150}, {2, 0, 10, 150 - 140.0 / 3}};
  for (const Point& pt : boundary) {
    EXPECT_NEAR(pt.x, p.x[pt.i][pt.j], 1e-6) << pt.i << pt.j;
    EXPECT_NEAR(pt.y, p.y[pt.i][pt.j], 1e-6) << pt.i << pt.j;
  }
  const int corners[4][5] = {{0, 0, 65536, 0, 0}, {0, 1, 0, 65536, 0}, {1, 1, 0, 0, 65536}, {1, 0, 65536, 65536, 0}};
  for (const auto& k : corners)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(k[2 + ch], p.color[k[0]][k[1]].c[ch]) << k[0] << k[1] << ch;

  // The same patch without its interior points, read as a Coons patch:
  // the interior we compute matches the one the producer wrote.
  const size_t at = meshText.find("stream <");
  ASSERT_NE(std::string::npos, at);
  // "stream <" is eight characters, and the length leaves out the closing '>', so the text must
  // end with the hex data and '>'.
  std::vector<uint8_t> data = hexBytes(meshText.substr(at + 8, meshText.size() - at - 9));
  ASSERT_EQ(153u, data.size());
  // Keeps the flag and twelve boundary points, the first 97 bytes, drops bytes 97 to 128, which
  // hold the four interior points, and keeps the colours from byte 129.
  std::vector<uint8_t> coons(data.begin(), data.begin() + 97);
  coons.insert(coons.end(), data.begin() + 129, data.end());
  std::string coonsText = meshText.substr(0, at);
  // "/ShadingType 7" is 14 characters. Replacing it gives the same dictionary as a Coons patch.
  coonsText.replace(coonsText.find("/ShadingType 7"), 14, "/ShadingType 6");
  auto coonsSh = parseShading(coonsText + "stream <" + toHex(coons) + ">");
  ASSERT_TRUE(coonsSh);
  const GfxMeshPatch& q = static_cast<GfxPatchMeshShading*>(coonsSh.get())->patch(0);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      // The tolerance of 1e-4 allows for rounding between the producer's interior and the computed
      // one.
      EXPECT_NEAR(p.x[i][j], q.x[i][j], 1e-4) << i << j;
      EXPECT_NEAR(p.y[i][j], q.y[i][j], 1e-4) << i << j;
    }
  }
}

}  // namespace
