/*
 * Keeps per-user settings as registry values under HKEY_CURRENT_USER at key_ plus "\section", with
 * integers stored as REG_DWORD and strings as REG_SZ. Every call opens and closes its own key, so
 * no handle survives between calls. Reads return the caller's fallback when the key or value is
 * missing or of another type. setInt and setString create the section key if needed, while
 * deleteValue only opens an existing one. The ".pdf" association lives in HKEY_CLASSES_ROOT, and
 * writing it saves the previous value as OldDef; string reads there and in the profile go through
 * queryString.
 */
#include <windows.h>

#include "viewer/app/AppProfile.h"

namespace pgapp {

namespace {

// A string value of an open key, read whole: the size is asked first and
// asked again when the value grew in between.
bool queryString(HKEY key, const char* name, std::string* out) {
  // The value can change between the size query and the read, so the read is tried up to four
  // times before failing.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // One extra zero byte keeps the buffer terminated even when the stored string lacks a
    // terminator.
    std::string buffer(size + 1, '\0');
    DWORD got = size;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &got);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return false;
    buffer.resize(got);
    // The string is cut at its first NUL: a stored "abc\0" of size 4 yields "abc".
    size_t end = buffer.find('\0');
    if (end != std::string::npos) buffer.resize(end);
    *out = buffer;
    return true;
  }
  return false;
}

void setStringValue(HKEY key, const char* name, const std::string& value) {
  // The size counts the terminating NUL, as REG_SZ data expects.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), (DWORD)value.size() + 1);
}

}  // namespace

RegistryProfile::RegistryProfile(const std::string& title)
    : key_(std::string("Software\\") + kProfileCompany + "\\" + title) {}

int RegistryProfile::getInt(const char* section, const char* name, int fallback) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return fallback;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  // A value that exists but is not a REG_DWORD also gives the fallback.
  return rc == ERROR_SUCCESS && type == REG_DWORD ? (int)value : fallback;
}

void RegistryProfile::setInt(const char* section, const char* name, int value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return;
  DWORD v = (DWORD)value;
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(k);
}

std::string RegistryProfile::getString(const char* section, const char* name, const std::string& fallback) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
    return fallback;
  std::string value;
  bool ok = queryString(k, name, &value);
  RegCloseKey(k);
  return ok ? value : fallback;
}

void RegistryProfile::setString(const char* section, const char* name, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return;
  setStringValue(k, name, value);
  RegCloseKey(k);
}

void RegistryProfile::deleteValue(const char* section, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (key_ + "\\" + section).c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueA(k, name);
  RegCloseKey(k);
}

std::string readPdfAssociation() {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, KEY_READ, &k) != ERROR_SUCCESS) return std::string();
  std::string value;
  // A null name reads the key's default value.
  if (!queryString(k, nullptr, &value)) value.clear();
  RegCloseKey(k);
  return value;
}

void writePdfAssociation(const std::string& previous, const std::string& progId) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return;
  // The previous value is saved as OldDef before the default value is replaced.
  setStringValue(k, "OldDef", previous);
  setStringValue(k, nullptr, progId);
  RegCloseKey(k);
}

}  // namespace pgapp
