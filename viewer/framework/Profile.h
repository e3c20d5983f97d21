// The application's profile: integer, text and binary values in named
// sections under one key, over a small storage interface (the registry
// on Windows, memory in tests). Texts are read whole, whatever their size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fw {

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual std::optional<uint32_t> readInt(const std::string& section, const std::string& name) = 0;
  virtual std::optional<std::string> readText(const std::string& section, const std::string& name) = 0;
  virtual std::optional<std::vector<uint8_t>> readBinary(const std::string& section, const std::string& name) = 0;
  virtual bool writeInt(const std::string& section, const std::string& name, uint32_t value) = 0;
  virtual bool writeText(const std::string& section, const std::string& name, const std::string& value) = 0;
  virtual bool writeBinary(const std::string& section, const std::string& name, const std::vector<uint8_t>& value) = 0;
  // Removes one value; an empty name removes the whole section.
  virtual bool remove(const std::string& section, const std::string& name) = 0;
};

// A store in memory: tests, and programs without a registry key.
class MemoryProfileStore : public ProfileStore {
 public:
  struct Value {
    enum Kind { integer, text, binary } kind;
    uint32_t number = 0;
    std::string bytes;  // text or binary data
  };
  std::optional<uint32_t> readInt(const std::string& section, const std::string& name) override;
  std::optional<std::string> readText(const std::string& section, const std::string& name) override;
  std::optional<std::vector<uint8_t>> readBinary(const std::string& section, const std::string& name) override;
  bool writeInt(const std::string& section, const std::string& name, uint32_t value) override;
  bool writeText(const std::string& section, const std::string& name, const std::string& value) override;
  bool writeBinary(const std::string& section, const std::string& name, const std::vector<uint8_t>& value) override;
  bool remove(const std::string& section, const std::string& name) override;
  // section -> value name -> value; names compare without regard to case
  // as in the registry.
  const std::map<std::string, std::map<std::string, Value>>& sections() const { return data_; }

 private:
  const Value* find(const std::string& section, const std::string& name, Value::Kind kind) const;
  std::map<std::string, std::map<std::string, Value>> data_;
};

// The key path of a company and an application title:
// "Software\<company>\<title>". A title that holds a backslash names a
// nested key ("Reader\2.2" gives "Software\Pindle\Reader\2.2").
std::string profileKeyPath(const std::string& company, const std::string& title);

// Typed access with defaults.
class Profile {
 public:
  explicit Profile(std::unique_ptr<ProfileStore> store) : store_(std::move(store)) {}
  ProfileStore& store() { return *store_; }
  int getInt(const std::string& section, const std::string& name, int fallback);
  std::string getString(const std::string& section, const std::string& name, const std::string& fallback = std::string());
  std::vector<uint8_t> getBinary(const std::string& section, const std::string& name);
  bool writeInt(const std::string& section, const std::string& name, int value);
  bool writeString(const std::string& section, const std::string& name, const std::string& value);
  bool writeBinary(const std::string& section, const std::string& name, const std::vector<uint8_t>& value);
  bool remove(const std::string& section, const std::string& name = std::string()) { return store_->remove(section, name); }

 private:
  std::unique_ptr<ProfileStore> store_;
};

}  // namespace fw
