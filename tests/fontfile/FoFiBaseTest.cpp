// Bounds of the big-endian readers: exact edges, negative and overflowing
// positions.
#include <gtest/gtest.h>

#include <climits>

#include "engine/graphics/fontfile/FoFiType1.h"

namespace {

// The 0x83 and 0xff bytes have their high bit set, so the signed and unsigned readers give
// different values for the same position.
const char kBytes[] = {'\x01', '\x02', '\x83', '\x04', '\xff', '\xfe'};

// Each case reads at one position with ok starting true; ok must become false exactly when the
// read would leave the six bytes. For example, a u16 read at 4 takes 0xff 0xfe to give 0xfffe, the
// s16 read there gives -2, and a u32 read at 2 gives 0x8304fffe.
TEST(FoFiBase, ReadersAtTheEdges) {
  FoFiType1* ff = FoFiType1::loadFromBuffer(kBytes, 6);
  struct Case {
    const char* what;
    // Captureless lambdas convert to this plain function pointer, so one table can hold readers
    // with different widths and return types.
    int (*read)(FoFiType1*, int, bool*);
    int pos;
    bool ok;
    int value;
  } cases[] = {
      {"u8 last", [](FoFiType1* f, int p, bool* ok) { return f->readU8(p, ok); }, 5, true, 0xfe},
      {"u8 past", [](FoFiType1* f, int p, bool* ok) { return f->readU8(p, ok); }, 6, false, 0},
      {"u8 negative", [](FoFiType1* f, int p, bool* ok) { return f->readU8(p, ok); }, -1, false, 0},
      {"u16 at len-2", [](FoFiType1* f, int p, bool* ok) { return f->readU16BE(p, ok); }, 4, true, 0xfffe},
      {"u16 at len-1", [](FoFiType1* f, int p, bool* ok) { return f->readU16BE(p, ok); }, 5, false, 0},
      {"s16 sign", [](FoFiType1* f, int p, bool* ok) { return f->readS16BE(p, ok); }, 4, true, -2},
      {"s16 at len-1", [](FoFiType1* f, int p, bool* ok) { return f->readS16BE(p, ok); }, 5, false, 0},
      {"s16 negative", [](FoFiType1* f, int p, bool* ok) { return f->readS16BE(p, ok); }, INT_MIN, false, 0},
      {"u32 at len-4", [](FoFiType1* f, int p, bool* ok) { return (int)f->readU32BE(p, ok); }, 2, true,
       (int)0x8304fffe},
      {"u32 at len-3", [](FoFiType1* f, int p, bool* ok) { return (int)f->readU32BE(p, ok); }, 3, false, 0},
      {"u32 huge", [](FoFiType1* f, int p, bool* ok) { return (int)f->readU32BE(p, ok); }, INT_MAX, false, 0},
      {"var 3", [](FoFiType1* f, int p, bool* ok) { return (int)f->readUVarBE(p, 3, ok); }, 3, true, 0x04fffe},
      {"var 3 past", [](FoFiType1* f, int p, bool* ok) { return (int)f->readUVarBE(p, 3, ok); }, 4, false, 0},
      {"var 5", [](FoFiType1* f, int p, bool* ok) { return (int)f->readUVarBE(p, 5, ok); }, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Resetting ok for every case keeps a false from one case from hiding the next.
    bool ok = true;
    EXPECT_EQ(c.read(ff, c.pos, &ok), c.value) << c.what;
    EXPECT_EQ(ok, c.ok) << c.what;
  }
  // A reader never sets ok back to true.
  bool ok = false;
  // The byte is still read, and the false passed in survives.
  EXPECT_EQ(ff->readU8(0, &ok), 1);
  EXPECT_FALSE(ok);
  // Size 0 reads nothing and leaves ok alone, even outside the bytes.
  ok = true;
  EXPECT_EQ(ff->readUVarBE(100, 0, &ok), 0u);
  EXPECT_TRUE(ok);
  delete ff;
}

// An empty range ending at the last byte and the whole buffer count as inside. One byte too many,
// a negative value, and sums that pass INT_MAX count as outside.
TEST(FoFiBase, RangeInside) {
  FoFiType1* ff = FoFiType1::loadFromBuffer(kBytes, 6);
  EXPECT_TRUE(ff->rangeInside(6, 0));
  EXPECT_TRUE(ff->rangeInside(0, 6));
  EXPECT_FALSE(ff->rangeInside(1, 6));
  EXPECT_FALSE(ff->rangeInside(-1, 1));
  EXPECT_FALSE(ff->rangeInside(2, INT_MAX));
  EXPECT_FALSE(ff->rangeInside(INT_MAX, INT_MAX));
  EXPECT_FALSE(ff->rangeInside(2, -1));
  delete ff;
}

TEST(FoFiBase, MissingFileGivesNull) {
  // A path that cannot be opened gives null.
  EXPECT_EQ(FoFiType1::loadFromFile("/nonexistent/dir/font.pfb"), nullptr);
}

}  // namespace
