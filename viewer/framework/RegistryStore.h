// The profile store in the registry and whole-value registry reads.
// Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "viewer/framework/Profile.h"

namespace fw {

// Values under root\keyPath\<section>; keys are created on first write.
std::unique_ptr<ProfileStore> makeRegistryStore(HKEY root, const std::string& keyPath);

// A text value read whole (the size is asked first); false when the key or
// value is missing or not a text. An empty name reads the default value.
bool readRegistryText(HKEY root, const std::string& subKey, const std::string& name, std::string& out);
bool writeRegistryText(HKEY root, const std::string& subKey, const std::string& name, const std::string& value);
// Deletes a key with all its values and subkeys.
bool deleteRegistryTree(HKEY root, const std::string& subKey);

}  // namespace fw
