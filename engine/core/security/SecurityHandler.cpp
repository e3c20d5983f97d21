/*
 * Reads a Standard security handler's encryption dictionary and checks passwords by recomputing
 * the file key the way revisions 2 and 3 do. makeSecurityHandler builds a handler only when Filter
 * is Standard. The constructor sets ok_ only for version 1 or 2 with revision 2 or 3; otherwise it
 * records a refusal text. checkPasswords passes copies of the passwords in AuthData to authorize,
 * which tries the owner password first and then the user password or an empty one. Each check
 * leaves the key it derived in fileKey_, and password copies are wiped before they are deleted.
 */
#include "engine/core/security/SecurityHandler.h"

#include <cstring>

#include "engine/core/security/Crypto.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/base/GString.h"

namespace {

const uint8_t kPasswordPad[32] = {0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e,
                                  0x56, 0xff, 0xfa, 0x01, 0x08, 0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68,
                                  0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a};

// Password cut or padded to 32 bytes with the standard padding string.
void padPassword(const uint8_t* password, int length, uint8_t out[32]) {
  // Lengths are clamped to 0..32. A 5-byte password keeps its bytes and takes the first 27 bytes
  // of the padding, and a null password of length 0 is all padding.
  if (length < 0)
    length = 0;
  if (length > 32)
    length = 32;
  if (length > 0)
    memcpy(out, password, (size_t)length);
  memcpy(out + length, kPasswordPad, (size_t)(32 - length));
}

// Uses a fresh state with x and y at 0, so each call starts the keystream from its first byte.
void rc4Once(const uint8_t* key, int keyLength, uint8_t* buf, int n) {
  uint8_t state[256], x = 0, y = 0;
  rc4Init(state, key, keyLength);
  for (int j = 0; j < n; ++j)
    buf[j] = rc4Next(state, &x, &y, buf[j]);
  secureWipe(state, sizeof state);
}

// Twenty RC4 passes over buf with key XOR 19, 18, ..., 0.
void rc4Passes20Down(const uint8_t* key, int keyLength, uint8_t* buf, int n) {
  // k fits because the constructor clamps keyLength_ to 16. Each pass is its own inverse, so keys
  // XOR 19 down to 0 undo passes applied with 0 up to 19.
  uint8_t k[16];
  for (int i = 19; i >= 0; --i) {
    for (int j = 0; j < keyLength; ++j)
      k[j] = key[j] ^ (uint8_t)i;
    rc4Once(k, keyLength, buf, n);
  }
  secureWipe(k, sizeof k);
}

GString* copyPassword(const GString* s) { return s ? new GString(*s) : nullptr; }

void wipeAndDelete(GString* s) {
  if (!s)
    return;
  secureWipe(s->data(), (size_t)s->length());
  delete s;
}

}  // namespace

AuthData* SecurityHandler::makeAuthData(const GString* ownerPassword, const GString* userPassword) {
  return new AuthData{copyPassword(ownerPassword), copyPassword(userPassword)};
}

void SecurityHandler::freeAuthData(AuthData* data) {
  if (!data)
    return;
  wipeAndDelete(data->ownerPassword);
  wipeAndDelete(data->userPassword);
  delete data;
}

int SecurityHandler::checkPasswords(const GString* ownerPassword, const GString* userPassword) {
  // With neither password, authorize gets null data and tries only the empty user password.
  AuthData* data = (ownerPassword || userPassword) ? makeAuthData(ownerPassword, userPassword) : nullptr;
  int ok = authorize(data);
  freeAuthData(data);
  return ok;
}

StandardSecurityHandler::StandardSecurityHandler(const PdfObject* encryptDict, const PdfObject* fileId) {
  PdfObject v, r, length, o, u, p;
  encryptDict->dictLookup("V", &v);
  encryptDict->dictLookup("R", &r);
  encryptDict->dictLookup("Length", &length);
  encryptDict->dictLookup("O", &o);
  encryptDict->dictLookup("U", &u);
  encryptDict->dictLookup("P", &p);
  // O and U must be 32-byte strings, and V, R and P integers; otherwise ok_ stays false and only
  // the refusal text is set.
  if (v.isInt() && r.isInt() && o.isString() && o.stringValue()->length() == 32 && u.isString() &&
      u.stringValue()->length() == 32 && p.isInt()) {
    version_ = v.intValue();
    revision_ = r.intValue();
    algorithm_ = cryptRC4;
    // Lengths are in bits; below 40 bits or none, the 5-byte key of the
    // first revision.
    keyLength_ = (revision_ != 2 && length.isInt()) ? length.intValue() / 8 : 5;
    encryptMetadata_ = true;
    // Crypt filters are read only for V 4 with R 4, and only when StmF and StrF name the same
    // dictionary in CF. The method replaces version and revision, so AESV3 gives version 5, which
    // fails the later check and is refused as AES-256.
    if (version_ == 4 && revision_ == 4) {
      PdfObject cf, stmF, strF, filter, cfm, cfLength, encMeta;
      encryptDict->dictLookup("CF", &cf);
      encryptDict->dictLookup("StmF", &stmF);
      encryptDict->dictLookup("StrF", &strF);
      if (cf.isDict() && stmF.isName() && strF.isName() && strcmp(stmF.nameValue(), strF.nameValue()) == 0 &&
          cf.dictLookup(stmF.nameValue(), &filter) && filter.isDict()) {
        filter.dictLookup("CFM", &cfm);
        bool known = true;
        if (cfm.isNameEqual("V2")) {
          version_ = 2;
          revision_ = 3;
        } else if (cfm.isNameEqual("AESV2")) {
          version_ = 2;
          revision_ = 3;
          algorithm_ = cryptAES;
        } else if (cfm.isNameEqual("AESV3")) {
          version_ = 5;
          revision_ = 6;
          algorithm_ = cryptAES;
        } else {
          known = false;
        }
        if (known && filter.dictLookup("Length", &cfLength) && cfLength.isInt()) {
          // A byte count; writers that put bits here give values above 16.
          int n = cfLength.intValue();
          // A Length of 16 stays 16 bytes, 128 becomes 16, and 40 becomes 5.
          keyLength_ = n > 16 ? n / 8 : n;
        }
      }
      // checkUserPassword hashes four 0xff bytes only when this is false.
      if (encryptDict->dictLookup("EncryptMetadata", &encMeta) && encMeta.isBool())
        encryptMetadata_ = encMeta.boolValue();
      cf.release();
      stmF.release();
      strF.release();
      filter.release();
      cfm.release();
      cfLength.release();
      encMeta.release();
    }
    permissions_ = p.intValue();
    memcpy(ownerKey_, o.stringValue()->cString(), 32);
    memcpy(userKey_, u.stringValue()->cString(), 32);
    // The first string of the file ID array feeds the key, and an empty identifier is used when
    // there is none.
    if (version_ >= 1 && version_ <= 2 && revision_ >= 2 && revision_ <= 3) {
      PdfObject first;
      if (fileId && fileId->isArray() && fileId->arrayGet(0, &first) && first.isString())
        fileIdentifier_ = new GString(*first.stringValue());
      else
        fileIdentifier_ = new GString();
      first.release();
      ok_ = true;
    }
    // A Length of 256 bits gives 32, which becomes 16; a Length of 0 becomes 5.
    if (keyLength_ > 16)
      keyLength_ = 16;
    if (keyLength_ < 5)
      keyLength_ = 5;
  }
  if (!ok_) {
    // Why this handler cannot work with the dictionary, for the caller to
    // report instead of asking for a password that would never do.
    int vv = v.isInt() ? v.intValue() : -1, rr = r.isInt() ? r.intValue() : -1;
    // version_ 5 catches an AESV3 crypt filter even when V and R themselves are 4.
    if (version_ == 5 || vv == 5 || rr == 5 || rr == 6)
      refusal_ = "AES-256 (V " + std::to_string(vv) + ", R " + std::to_string(rr) + ")";
    else if (vv > 5 || rr > 6)
      refusal_ = "revision " + std::to_string(rr) + " (V " + std::to_string(vv) + ")";
    else if (vv == 4 && rr == 4)
      refusal_ = "a crypt filter method other than RC4 or AES-128";
    else if (vv == 3)
      refusal_ = "V 3";
    else
      refusal_ = "the encryption dictionary is damaged";
  }
  v.release();
  r.release();
  length.release();
  o.release();
  u.release();
  p.release();
}

StandardSecurityHandler::~StandardSecurityHandler() {
  secureWipe(fileKey_, sizeof fileKey_);
  delete fileIdentifier_;
}

bool StandardSecurityHandler::checkUserPassword(const uint8_t* password, int length) {
  uint8_t padded[32], digest[16];
  // The key hashes the padded password, O, the permission bytes, the first file ID string and,
  // when metadata is unencrypted, four 0xff bytes; revision 3 then rehashes the first keyLength_
  // bytes 50 times.
  padPassword(password, length, padded);
  Md5Context ctx;
  md5Begin(&ctx);
  md5Update(&ctx, padded, 32);
  md5Update(&ctx, ownerKey_, 32);
  // Low byte first: P of 0xfffff0c0 is hashed as c0 f0 ff ff.
  uint8_t p[4] = {(uint8_t)permissions_, (uint8_t)(permissions_ >> 8), (uint8_t)(permissions_ >> 16),
                  (uint8_t)(permissions_ >> 24)};
  md5Update(&ctx, p, 4);
  md5Update(&ctx, reinterpret_cast<const uint8_t*>(fileIdentifier_->cString()), (size_t)fileIdentifier_->length());
  if (!encryptMetadata_) {
    const uint8_t ff[4] = {0xff, 0xff, 0xff, 0xff};
    md5Update(&ctx, ff, 4);
  }
  md5Finish(&ctx, digest);
  if (revision_ == 3)
    for (int i = 0; i < 50; ++i)
      md5Digest(digest, (size_t)keyLength_, digest);
  // All 16 digest bytes are kept, but only the first keyLength_ serve as the key; fileKey_ changes
  // even when the password turns out to be wrong.
  memcpy(fileKey_, digest, 16);
  secureWipe(padded, sizeof padded);
  secureWipe(digest, sizeof digest);

  bool ok = false;
  uint8_t check[32];
  memcpy(check, userKey_, 32);
  // Revision 2 accepts when U decrypts to the padding. Revision 3 accepts when the first 16 bytes
  // match MD5 of the padding and file ID; any other revision fails.
  if (revision_ == 2) {
    rc4Once(fileKey_, keyLength_, check, 32);
    ok = memcmp(check, kPasswordPad, 32) == 0;
  } else if (revision_ == 3) {
    rc4Passes20Down(fileKey_, keyLength_, check, 32);
    uint8_t expected[16];
    md5Begin(&ctx);
    md5Update(&ctx, kPasswordPad, 32);
    md5Update(&ctx, reinterpret_cast<const uint8_t*>(fileIdentifier_->cString()), (size_t)fileIdentifier_->length());
    md5Finish(&ctx, expected);
    ok = memcmp(check, expected, 16) == 0;
  }
  secureWipe(check, sizeof check);
  return ok;
}

bool StandardSecurityHandler::checkOwnerPassword(const uint8_t* password, int length) {
  uint8_t padded[32], key[16];
  // Revision 3 rehashes all 16 bytes 50 times, yet RC4 uses only the first keyLength_ of them to
  // decrypt O into the padded user password.
  padPassword(password, length, padded);
  md5Digest(padded, 32, key);
  if (revision_ == 3)
    for (int i = 0; i < 50; ++i)
      md5Digest(key, 16, key);
  uint8_t userPassword[32];
  memcpy(userPassword, ownerKey_, 32);
  if (revision_ == 2)
    rc4Once(key, keyLength_, userPassword, 32);
  else
    rc4Passes20Down(key, keyLength_, userPassword, 32);
  // The decrypted value is already 32 bytes, so padPassword leaves it unchanged, and a success
  // leaves the file key in fileKey_.
  bool ok = checkUserPassword(userPassword, 32);
  secureWipe(padded, sizeof padded);
  secureWipe(key, sizeof key);
  secureWipe(userPassword, sizeof userPassword);
  return ok;
}

int StandardSecurityHandler::authorize(AuthData* data) {
  if (!ok_)
    return 0;
  // Resetting first means a failed owner check on a later call does not keep an earlier success.
  ownerPasswordOk_ = 0;
  const GString* owner = data ? data->ownerPassword : nullptr;
  const GString* user = data ? data->userPassword : nullptr;
  if (owner && checkOwnerPassword(reinterpret_cast<const uint8_t*>(owner->cString()), owner->length())) {
    ownerPasswordOk_ = 1;
    return 1;
  }
  // After a failed owner check, only a supplied user password is tried; without one, the empty
  // password is tried.
  if (user)
    return checkUserPassword(reinterpret_cast<const uint8_t*>(user->cString()), user->length()) ? 1 : 0;
  return checkUserPassword(nullptr, 0) ? 1 : 0;
}

std::string describeUnsupportedEncryption(const PdfObject* encryptDict) {
  PdfObject filter;
  std::string text;
  // Text is set only when there is no Encrypt dictionary or it names another handler; for Standard
  // it stays empty.
  if (!encryptDict || !encryptDict->isDict()) {
    text = "the Encrypt entry is not a dictionary";
  } else if (!encryptDict->dictLookup("Filter", &filter) || !filter.isNameEqual("Standard")) {
    text = filter.isName() ? std::string("security handler ") + filter.nameValue()
                           : std::string("the encryption dictionary names no security handler");
  }
  filter.release();
  return text;
}

SecurityHandler* makeSecurityHandler(const PdfObject* encryptDict, const PdfObject* fileId) {
  PdfObject filter;
  SecurityHandler* handler = nullptr;
  // A dictionary whose Filter is not the name Standard gives null; a Standard handler may still
  // refuse the dictionary through ok_ and its refusal text.
  if (encryptDict && encryptDict->isDict() && encryptDict->dictLookup("Filter", &filter) &&
      filter.isNameEqual("Standard"))
    handler = new StandardSecurityHandler(encryptDict, fileId);
  filter.release();
  return handler;
}
