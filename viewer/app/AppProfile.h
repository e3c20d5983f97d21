// The viewer's registry profile under HKEY_CURRENT_USER
// "Software\Pindle\<title>" and the ".pdf" association under
// HKEY_CLASSES_ROOT. Windows only.
#pragma once

#include <string>

#include "viewer/app/StartupRules.h"

namespace pgapp {

class RegistryProfile : public ProfileStore {
 public:
  // title: the application title, "Reader\2.2" (a nested key).
  explicit RegistryProfile(const std::string& title);
  int getInt(const char* section, const char* name, int fallback) override;
  void setInt(const char* section, const char* name, int value) override;
  // A string value read whole; fallback when it is missing or not a string.
  std::string getString(const char* section, const char* name, const std::string& fallback);
  void setString(const char* section, const char* name, const std::string& value);
  void deleteValue(const char* section, const char* name);
  const std::string& keyPath() const { return key_; }

 private:
  std::string key_;
};

// The default value of HKEY_CLASSES_ROOT ".pdf", read whole however long;
// empty when the key cannot be read.
std::string readPdfAssociation();
// ".pdf" "OldDef" = previous, default value = progId; nothing when the key
// cannot be opened for writing.
void writePdfAssociation(const std::string& previous, const std::string& progId);
}  // namespace pgapp
