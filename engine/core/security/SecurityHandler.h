// Security handlers of encrypted documents. Only the password-based standard
// handler exists: RC4 with 40- to 128-bit keys and AES-128 crypt filters.
// Later revisions (AES-256 and up) are refused: such documents do not open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/security/DecryptStream.h"

class GString;
class PdfObject;

struct AuthData {
  GString* ownerPassword;  // null when none was given
  GString* userPassword;
};

class SecurityHandler {
 public:
  SecurityHandler() = default;
  SecurityHandler(const SecurityHandler&) = delete;
  SecurityHandler& operator=(const SecurityHandler&) = delete;
  virtual ~SecurityHandler() = default;

  virtual AuthData* makeAuthData(const GString* ownerPassword, const GString* userPassword);
  // The standard handler never asks the user: null.
  virtual AuthData* askForAuthData() { return nullptr; }
  // Wipes both passwords before freeing them.
  virtual void freeAuthData(AuthData* data);
  // 1 when data (or no data) opens the document, else 0.
  virtual int authorize(AuthData* data) = 0;
  virtual int32_t permissionFlags() = 0;
  virtual int ownerPasswordOk() = 0;
  virtual const uint8_t* fileKey() = 0;
  virtual int fileKeyLength() = 0;
  virtual int encVersion() = 0;
  virtual int encRevision() = 0;
  virtual CryptAlgorithm encAlgorithm() = 0;

  // Authorises once with the given passwords (either may be null); a
  // failure is final. Returns 1 or 0.
  int checkPasswords(const GString* ownerPassword, const GString* userPassword);
  // Empty when the handler can check passwords; otherwise why it cannot
  // (a method or revision it does not support, a damaged dictionary).
  virtual std::string unsupportedText() const { return std::string(); }
};

class StandardSecurityHandler : public SecurityHandler {
 public:
  // encryptDict: the trailer's "Encrypt" dictionary (fetched); fileId: the
  // trailer's "ID" array, or null / anything else when there is none.
  StandardSecurityHandler(const PdfObject* encryptDict, const PdfObject* fileId);
  ~StandardSecurityHandler() override;

  int authorize(AuthData* data) override;
  int32_t permissionFlags() override { return permissions_; }
  int ownerPasswordOk() override { return ownerPasswordOk_; }
  const uint8_t* fileKey() override { return fileKey_; }
  int fileKeyLength() override { return keyLength_; }
  int encVersion() override { return version_; }
  int encRevision() override { return revision_; }
  CryptAlgorithm encAlgorithm() override { return algorithm_; }
  // Whether the dictionary is one this handler can work with.
  bool isUsable() const { return ok_; }
  std::string unsupportedText() const override { return refusal_; }

 private:
  bool checkUserPassword(const uint8_t* password, int length);
  bool checkOwnerPassword(const uint8_t* password, int length);

  int32_t permissions_ = 0;
  int ownerPasswordOk_ = 0;
  uint8_t fileKey_[16] = {};
  int keyLength_ = 5;
  int version_ = 0;
  int revision_ = 0;
  CryptAlgorithm algorithm_ = cryptRC4;
  bool encryptMetadata_ = true;
  uint8_t ownerKey_[32] = {};
  uint8_t userKey_[32] = {};
  GString* fileIdentifier_ = nullptr;
  bool ok_ = false;
  std::string refusal_;
};

// A handler for the dictionary's "Filter", or null when it is not
// "Standard" (the document then cannot be opened).
SecurityHandler* makeSecurityHandler(const PdfObject* encryptDict, const PdfObject* fileId);
// Why makeSecurityHandler gives no handler for this dictionary.
std::string describeUnsupportedEncryption(const PdfObject* encryptDict);
