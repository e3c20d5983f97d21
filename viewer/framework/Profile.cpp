/*
 * Implements the in-memory profile store and the typed Profile wrapper. MemoryProfileStore keeps
 * values in a two-level map keyed by lower-cased section and value names, each value tagged with
 * its kind; a read finds nothing when the name is missing or was stored with another kind. Profile
 * forwards to the store it owns and substitutes the caller's fallback when a read finds nothing.
 * Integers travel through the store as uint32_t and are cast back on reading.
 */
#include "viewer/framework/Profile.h"

#include <algorithm>
#include <cctype>

namespace fw {

namespace {
// Each byte is cast to unsigned char before tolower, because passing a negative char value to
// tolower is undefined.
std::string folded(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = (char)std::tolower((unsigned char)c);
  return r;
}
}  // namespace

const MemoryProfileStore::Value* MemoryProfileStore::find(const std::string& section, const std::string& name,
                                                           Value::Kind kind) const {
  // Both names are folded before lookup, the same way the writes fold them, so "Main" and "MAIN"
  // reach one entry.
  auto s = data_.find(folded(section));
  if (s == data_.end()) return nullptr;
  auto v = s->second.find(folded(name));
  // A value stored with another kind counts as missing: a text "5" does not read as an integer.
  if (v == s->second.end() || v->second.kind != kind) return nullptr;
  return &v->second;
}

std::optional<uint32_t> MemoryProfileStore::readInt(const std::string& section, const std::string& name) {
  if (const Value* v = find(section, name, Value::integer)) return v->number;
  return std::nullopt;
}

std::optional<std::string> MemoryProfileStore::readText(const std::string& section, const std::string& name) {
  if (const Value* v = find(section, name, Value::text)) return v->bytes;
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> MemoryProfileStore::readBinary(const std::string& section,
                                                                   const std::string& name) {
  // Binary data is kept in the string's bytes and copied back into a byte vector.
  if (const Value* v = find(section, name, Value::binary)) return std::vector<uint8_t>(v->bytes.begin(), v->bytes.end());
  return std::nullopt;
}

bool MemoryProfileStore::writeInt(const std::string& section, const std::string& name, uint32_t value) {
  // operator[] creates the section and the entry when they are missing; a write replaces the old
  // value whatever its kind was.
  Value& v = data_[folded(section)][folded(name)];
  v = Value{Value::integer, value, {}};
  return true;
}

bool MemoryProfileStore::writeText(const std::string& section, const std::string& name, const std::string& value) {
  data_[folded(section)][folded(name)] = Value{Value::text, 0, value};
  return true;
}

bool MemoryProfileStore::writeBinary(const std::string& section, const std::string& name,
                                     const std::vector<uint8_t>& value) {
  data_[folded(section)][folded(name)] = Value{Value::binary, 0, std::string(value.begin(), value.end())};
  return true;
}

bool MemoryProfileStore::remove(const std::string& section, const std::string& name) {
  auto s = data_.find(folded(section));
  if (s == data_.end()) return false;
  // An empty name erases the whole section. The result is true only when the section existed;
  // removing a missing value returns false.
  if (name.empty()) {
    data_.erase(s);
    return true;
  }
  return s->second.erase(folded(name)) > 0;
}

std::string profileKeyPath(const std::string& company, const std::string& title) {
  // The parts are joined as given, with no checks, so a backslash in either part adds a nested
  // key.
  return "Software\\" + company + "\\" + title;
}

int Profile::getInt(const std::string& section, const std::string& name, int fallback) {
  // writeInt stores (uint32_t)value, so this cast restores negative values: -1 is stored as
  // 4294967295 and read back as -1.
  if (auto v = store_->readInt(section, name)) return (int)*v;
  return fallback;
}

std::string Profile::getString(const std::string& section, const std::string& name, const std::string& fallback) {
  if (auto v = store_->readText(section, name)) return *v;
  return fallback;
}

std::vector<uint8_t> Profile::getBinary(const std::string& section, const std::string& name) {
  if (auto v = store_->readBinary(section, name)) return *v;
  // A missing value and an empty stored value both give an empty vector.
  return {};
}

bool Profile::writeInt(const std::string& section, const std::string& name, int value) {
  return store_->writeInt(section, name, (uint32_t)value);
}

bool Profile::writeString(const std::string& section, const std::string& name, const std::string& value) {
  return store_->writeText(section, name, value);
}

bool Profile::writeBinary(const std::string& section, const std::string& name, const std::vector<uint8_t>& value) {
  return store_->writeBinary(section, name, value);
}

}  // namespace fw
