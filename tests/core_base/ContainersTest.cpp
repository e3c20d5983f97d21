/*
 * Checks the container basics by their observable numbers. PtrList is checked for capacity growth
 * and shrinking, for clamping of out-of-range positions and for a fixed growth step. StringHash is
 * checked for bucket expansion, removal, duplicate and binary keys, and iteration. The tables
 * built with true get heap keys from new, and the ones built with false get stack keys that
 * outlive them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/base/PtrList.h"
#include "engine/core/base/StringHash.h"

namespace {

// Turns small integers into distinct pointer values that are only compared and never dereferenced.
void* tag(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(PtrList, GrowInsertRemove) {
  PtrList l;
  // A default list starts with 8 slots, so the ninth append forces growth to 16.
  EXPECT_EQ(l.capacity(), 8);
  for (intptr_t i = 1; i <= 9; ++i) l.append(tag(i));
  EXPECT_EQ(l.count(), 9);
  EXPECT_EQ(l.capacity(), 16);
  l.insertAt(0, tag(100));
  // After one insert the count is 10, so position 10 is the end.
  l.insertAt(10, tag(200));  // at the end
  l.insertAt(5, tag(300));
  const intptr_t expect[] = {100, 1, 2, 3, 4, 300, 5, 6, 7, 8, 9, 200};
  ASSERT_EQ(l.count(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(l.get(i), tag(expect[i])) << i;
  EXPECT_EQ(l.removeAt(5), tag(300));
  EXPECT_EQ(l.get(5), tag(5));
  EXPECT_EQ(l.count(), 11);
}

TEST(PtrList, OutOfRangePositions) {
  PtrList l;
  l.append(tag(1));
  // An index of 50 against a count of 1 lands at the end.
  l.insertAt(50, tag(2));   // clamped to the end
  l.insertAt(-7, tag(0));   // clamped to the front
  ASSERT_EQ(l.count(), 3);
  EXPECT_EQ(l.get(0), tag(0));
  EXPECT_EQ(l.get(2), tag(2));
  EXPECT_EQ(l.removeAt(3), nullptr);
  EXPECT_EQ(l.removeAt(-1), nullptr);
  EXPECT_EQ(l.count(), 3);
  EXPECT_EQ(l.get(3), nullptr);
  EXPECT_EQ(l.get(-1), nullptr);
}

TEST(PtrList, ShrinksWhenHalfEmpty) {
  PtrList l;
  for (intptr_t i = 0; i < 5; ++i) l.append(tag(i + 1));
  EXPECT_EQ(l.capacity(), 8);
  l.removeAt(0);  // count 5 -> 4: four free slots reach the step of 4
  EXPECT_EQ(l.capacity(), 4);
  EXPECT_EQ(l.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(l.get(i), tag(i + 2));
  while (l.count()) l.removeAt(l.count() - 1);
  EXPECT_GE(l.capacity(), 1);
  for (intptr_t i = 0; i < 20; ++i) l.append(tag(i));
  EXPECT_EQ(l.get(19), tag(19));
}

TEST(PtrList, FixedIncrement) {
  PtrList l(3);
  for (intptr_t i = 0; i < 9; ++i) l.append(tag(i));
  // Nine appends with a step of 3 give 11, which is 8 plus one step of 3.
  EXPECT_EQ(l.capacity(), 11);
  while (l.count()) l.removeAt(0);
  l.append(tag(42));
  EXPECT_EQ(l.get(0), tag(42));
}

TEST(StringHash, ExpandsOnEighthAdd) {
  StringHash h(true);
  for (int i = 0; i < 7; ++i) h.addInt(new GString(std::to_string(i).c_str()), i + 10);
  // Seven entries still fit in 7 buckets. The eighth add grows the table to 15, which is 2·7+1.
  EXPECT_EQ(h.bucketCount(), 7);
  h.addInt(new GString("7"), 17);
  EXPECT_EQ(h.bucketCount(), 15);
  EXPECT_EQ(h.entryCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h.lookupIntCStr(std::to_string(i).c_str()), i + 10);
}

// Many keys through several expansions; half removed; the rest still found.
TEST(StringHash, GrowthAndRemoval) {
  StringHash h(true);
  const int n = 1000;
  for (int i = 0; i < n; ++i) h.addInt(new GString(("key" + std::to_string(i)).c_str()), i + 1);
  EXPECT_EQ(h.entryCount(), n);
  // Repeated expansion 7, 15, 31 … ends at 1023 for 1000 entries.
  EXPECT_EQ(h.bucketCount(), 1023);
  for (int i = 0; i < n; i += 2) {
    GString k(("key" + std::to_string(i)).c_str());
    EXPECT_EQ(h.removeInt(&k), i + 1);
  }
  EXPECT_EQ(h.entryCount(), n / 2);
  for (int i = 0; i < n; ++i) {
    GString k(("key" + std::to_string(i)).c_str());
    // Removed even keys now look up as 0, while the odd ones keep their values.
    EXPECT_EQ(h.lookupInt(&k), i % 2 ? i + 1 : 0) << i;
  }
  EXPECT_EQ(h.removeCStr("absent"), nullptr);
  EXPECT_EQ(h.entryCount(), n / 2);
}

TEST(StringHash, DuplicateKeysAndBinaryKeys) {
  StringHash h(false);
  // The z keys hold an embedded NUL and differ only after it, with a length of 3.
  GString a1("dup"), a2("dup"), z1("a\0b", 3), z2("a\0c", 3);
  h.add(&a1, tag(1));
  // The second "dup" shadows the first until it is removed.
  h.add(&a2, tag(2));
  h.add(&z1, tag(3));
  h.add(&z2, tag(4));
  EXPECT_EQ(h.lookupCStr("dup"), tag(2));
  EXPECT_EQ(h.removeCStr("dup"), tag(2));
  EXPECT_EQ(h.lookupCStr("dup"), tag(1));
  EXPECT_EQ(h.lookup(&z1), tag(3));
  EXPECT_EQ(h.lookup(&z2), tag(4));
  // "a" as a C string stops at the NUL, so it matches neither z key.
  EXPECT_EQ(h.lookupCStr("a"), nullptr);
  // Removing with the stored key object itself is safe for an owning table too.
  StringHash own(true);
  GString* k = new GString("self");
  own.add(k, tag(9));
  EXPECT_EQ(own.remove(k), tag(9));
  EXPECT_EQ(own.entryCount(), 0);
}

TEST(StringHash, Walk) {
  StringHash empty(false);
  StringHashIter* it = nullptr;
  // Even an empty table hands out a non-null iterator. The first walkNext then returns 0 and
  // clears it.
  empty.beginWalk(&it);
  ASSERT_NE(it, nullptr);
  GString* key = nullptr;
  void* value = nullptr;
  EXPECT_EQ(empty.walkNext(&it, &key, &value), 0);
  EXPECT_EQ(it, nullptr);

  StringHash h(true);
  std::map<std::string, intptr_t> added;
  for (int i = 0; i < 40; ++i) {
    std::string k = "w" + std::to_string(i * 7);
    h.addInt(new GString(k.c_str()), i);
    added[k] = i;
  }
  std::map<std::string, intptr_t> seen;
  h.beginWalk(&it);
  intptr_t v;
  while (h.walkNextInt(&it, &key, &v)) seen[std::string(key->cString(), key->length())] = v;
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(seen, added);

  h.beginWalk(&it);
  EXPECT_EQ(h.walkNext(&it, &key, &value), 1);
  // Ends a walk left unfinished and resets the iterator to null.
  h.endWalk(&it);
  EXPECT_EQ(it, nullptr);
}

}  // namespace
