/*
 * Stores profile values in the Windows registry, where each section is a subkey of the base path.
 * Every read goes through readValue, which asks for a value's size and then fetches its bytes.
 * RegistryStore turns those bytes into a DWORD, text or binary and returns nothing when the stored
 * registry type differs. Writes go through writeValue, which creates missing keys. remove deletes
 * one value or, given an empty name, the section's whole key tree.
 */
#include "viewer/framework/RegistryStore.h"

#include <vector>

namespace fw {

namespace {

// An empty section names the base key itself; otherwise base "Software\App" and section "Recent
// File List" give "Software\App\Recent File List".
std::string joinKey(const std::string& base, const std::string& section) {
  return section.empty() ? base : base + "\\" + section;
}

// Reads a value whole: its type and bytes; false when missing.
bool readValue(HKEY root, const std::string& subKey, const std::string& name, DWORD& type, std::vector<BYTE>& data) {
  HKEY key;
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LONG rc;
  do {
    DWORD size = 0;
    rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) break;
    data.assign(size, 0);
    // A zero-size value gets a null buffer. If the value grew since the size query, the call
    // returns ERROR_MORE_DATA and the loop asks for the size again.
    rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    // The second call may report fewer bytes than the first, so the vector is cut to what was
    // actually written.
    if (rc == ERROR_SUCCESS) data.resize(size);
  } while (rc == ERROR_MORE_DATA);  // grew between the two calls
  // The key is closed on every path once it has been opened, whether or not the reads succeeded.
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool writeValue(HKEY root, const std::string& subKey, const std::string& name, DWORD type, const BYTE* data,
                DWORD size) {
  HKEY key;
  if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG rc = RegSetValueExA(key, name.c_str(), 0, type, data, size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::string textOf(const std::vector<BYTE>& data) {
  std::string s(data.begin(), data.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

class RegistryStore : public ProfileStore {
 public:
  RegistryStore(HKEY root, std::string base) : root_(root), base_(std::move(base)) {}
  std::optional<uint32_t> readInt(const std::string& section, const std::string& name) override {
    DWORD type;
    std::vector<BYTE> data;
    if (!readValue(root_, joinKey(base_, section), name, type, data) || type != REG_DWORD || data.size() != 4)
      return std::nullopt;
    // Bytes are assembled little-endian, so 0x10 0x27 0x00 0x00 reads as 10000.
    return (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
  }
  std::optional<std::string> readText(const std::string& section, const std::string& name) override {
    std::string s;
    if (!readRegistryText(root_, joinKey(base_, section), name, s)) return std::nullopt;
    return s;
  }
  std::optional<std::vector<uint8_t>> readBinary(const std::string& section, const std::string& name) override {
    DWORD type;
    std::vector<BYTE> data;
    if (!readValue(root_, joinKey(base_, section), name, type, data) || type != REG_BINARY) return std::nullopt;
    return std::vector<uint8_t>(data.begin(), data.end());
  }
  bool writeInt(const std::string& section, const std::string& name, uint32_t value) override {
    // The DWORD's four bytes are written in native order, which on Windows is the little-endian
    // order that readInt assembles.
    DWORD v = value;
    return writeValue(root_, joinKey(base_, section), name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  }
  bool writeText(const std::string& section, const std::string& name, const std::string& value) override {
    return writeRegistryText(root_, joinKey(base_, section), name, value);
  }
  bool writeBinary(const std::string& section, const std::string& name, const std::vector<uint8_t>& value) override {
    return writeValue(root_, joinKey(base_, section), name, REG_BINARY, value.data(), (DWORD)value.size());
  }
  bool remove(const std::string& section, const std::string& name) override {
    if (name.empty()) return deleteRegistryTree(root_, joinKey(base_, section));
    HKEY key;
    if (RegOpenKeyExA(root_, joinKey(base_, section).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
    LONG rc = RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }

 private:
  HKEY root_;
  std::string base_;
};

}  // namespace

std::unique_ptr<ProfileStore> makeRegistryStore(HKEY root, const std::string& keyPath) {
  return std::make_unique<RegistryStore>(root, keyPath);
}

bool readRegistryText(HKEY root, const std::string& subKey, const std::string& name, std::string& out) {
  DWORD type;
  std::vector<BYTE> data;
  if (!readValue(root, subKey, name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  out = textOf(data);
  return true;
}

bool writeRegistryText(HKEY root, const std::string& subKey, const std::string& name, const std::string& value) {
  // The extra byte stores the terminating NUL that c_str provides.
  return writeValue(root, subKey, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), (DWORD)value.size() + 1);
}

bool deleteRegistryTree(HKEY root, const std::string& subKey) {
  HKEY key;
  // Read access is needed to enumerate the subkeys, and write access to delete them.
  if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return false;
  // Children first: RegDeleteKey removes only keys without subkeys.
  for (;;) {
    char name[256];
    DWORD len = sizeof name;
    // Index 0 is asked for each time because deleting a child shifts the rest down; the loop ends
    // when no subkey is left or a child cannot be deleted.
    if (RegEnumKeyExA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The opened key serves as the root, so the child's name is resolved relative to it.
    if (!deleteRegistryTree(key, name)) break;
  }
  RegCloseKey(key);
  // If any subkey could not be deleted, this call fails and the function returns false.
  return RegDeleteKeyA(root, subKey.c_str()) == ERROR_SUCCESS;
}

}  // namespace fw
