/*
 * Drives the standard security handler with Encrypt dictionaries and ID arrays built from known
 * vectors. Each Fixture assembles the entries the parser would produce, a handler is made from
 * them, and passwords are checked. The derived file key is then compared with the vector's and
 * used to decrypt stored content through DecryptStream. Other tests check how entries map to
 * version, revision, algorithm and key length, which inputs make the handler unusable or absent,
 * and how Length bits are clamped to key bytes.
 */
#include "engine/core/security/SecurityHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/base/GString.h"

namespace {

// Describes one known case: the passwords, the dictionary numbers and strings, the expected file
// key in hex, and page content stored encrypted under that key. o, u, id and stored are raw bytes
// read by fixed or given lengths, not as C strings.
struct Vector {
  const char* name;
  const char* user;
  const char* owner;
  int v, r, length;
  const char* cfm;
  const char* o;
  const char* u;
  int p;
  const char* id;
  const char* fileKeyHex;
  const char* stored;
  int storedLength;
};

// Each row comes from vectors.inc in the field order of Vector.
const Vector kVectors[] = {
#include "vectors.inc"
};

const char kContent[] = "BT /F1 12 Tf 72 700 Td (Hello encrypted world) Tj ET";

// Formats n bytes as lowercase hex for comparison with fileKeyHex. b holds two digits plus the
// terminator that snprintf writes.
std::string keyHex(const uint8_t* p, int n) {
  std::string s;
  char b[3];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

PdfObject str(const char* bytes, int n) {
  PdfObject o;
  o.makeString(new GString(bytes, n));
  return o;
}

void put(PdfObject* dict, const char* key, PdfObject value) { dict->dictAppend(key, &value); }

PdfObject intObj(int i) {
  PdfObject o;
  o.makeInt(i);
  return o;
}

PdfObject nameObj(const char* n) {
  PdfObject o;
  o.makeName(n);
  return o;
}

// The Encrypt dictionary and ID array of a vector, as the parser would give them.
struct Fixture {
  PdfObject encrypt, id;
  // oLength sets how many bytes the O string carries, and the default of 32 matches revisions
  // below 5.
  explicit Fixture(const Vector& t, int oLength = 32) {
    encrypt.makeDict(nullptr);
    put(&encrypt, "Filter", nameObj("Standard"));
    put(&encrypt, "V", intObj(t.v));
    put(&encrypt, "R", intObj(t.r));
    if (t.length >= 0)
      put(&encrypt, "Length", intObj(t.v == 4 || t.v == 5 ? 128 : t.length));
    // Longer O strings than the vector's own are padded with zeros.
    int vectorO = t.r >= 5 ? 48 : 32;
    std::string o(t.o, vectorO);
    // For example, an RC4 vector with a 32-byte O and oLength 48 gets 16 zero bytes appended. A
    // shorter oLength only takes a prefix when the string is built.
    o.resize(oLength > vectorO ? oLength : vectorO, '\0');
    put(&encrypt, "O", str(o.data(), oLength));
    put(&encrypt, "U", str(t.u, vectorO));
    put(&encrypt, "P", intObj(t.p));
    // An empty cfm adds no crypt filter entries. Otherwise StmF and StrF both name the single
    // StdCF filter, whose Length is the vector's own.
    if (t.cfm[0]) {
      PdfObject stdcf, cf;
      stdcf.makeDict(nullptr);
      put(&stdcf, "CFM", nameObj(t.cfm));
      put(&stdcf, "Length", intObj(t.length));
      cf.makeDict(nullptr);
      cf.dictAppend("StdCF", &stdcf);
      encrypt.dictAppend("CF", &cf);
      put(&encrypt, "StmF", nameObj("StdCF"));
      put(&encrypt, "StrF", nameObj("StdCF"));
      // Only the vector named no-metadata turns EncryptMetadata off.
      if (strcmp(t.name, "no-metadata") == 0) {
        PdfObject f;
        f.makeBool(false);
        encrypt.dictAppend("EncryptMetadata", &f);
      }
    }
    id.makeArray(nullptr);
    // Both ID entries carry the same 16 bytes.
    PdfObject first = str(t.id, 16), second = str(t.id, 16);
    id.arrayAppend(&first);
    id.arrayAppend(&second);
  }
  ~Fixture() {
    encrypt.release();
    id.release();
  }
};

// Decrypts the stored page content with the handler's key.
std::string decryptContent(SecurityHandler* h, const Vector& t) {
  // The stored content decrypts as object 4, generation 0, using the handler's file key, algorithm
  // and key length.
  Stream* s = new DecryptStream(new MemStream(reinterpret_cast<const uint8_t*>(t.stored), 0, t.storedLength, nullptr),
                                h->fileKey(), h->encAlgorithm(), h->fileKeyLength(), 4, 0);
  std::string out;
  s->rewind();
  for (int c; (c = s->readByte()) >= 0;)
    out += (char)c;
  delete s;
  return out;
}

TEST(StandardSecurityHandler, QpdfFilesOpenWithEitherPasswordAndDeriveTheSameKey) {
  for (const Vector& t : kVectors) {
    // Revision 5 and later are skipped here, because another test expects them never to open.
    if (t.r >= 5)
      continue;
    SCOPED_TRACE(t.name);
    Fixture f(t);
    SecurityHandler* h = makeSecurityHandler(&f.encrypt, &f.id);
    ASSERT_NE(h, nullptr);
    GString user(t.user), owner(t.owner), wrong("wrong");

    // checkPasswords takes the owner password first, then the user password, and returns 1 when
    // the file opens.
    ASSERT_EQ(h->checkPasswords(nullptr, &user), 1);
    EXPECT_EQ(h->ownerPasswordOk(), 0);
    EXPECT_EQ(keyHex(h->fileKey(), h->fileKeyLength()), t.fileKeyHex);
    EXPECT_EQ(decryptContent(h, t), kContent);

    // The owner password alone must set the owner flag and derive the same file key as the user
    // password.
    ASSERT_EQ(h->checkPasswords(&owner, nullptr), 1);
    EXPECT_EQ(h->ownerPasswordOk(), 1);
    EXPECT_EQ(keyHex(h->fileKey(), h->fileKeyLength()), t.fileKeyHex);

    // A wrong owner password with the right user password opens without the flag.
    ASSERT_EQ(h->checkPasswords(&wrong, &user), 1);
    EXPECT_EQ(h->ownerPasswordOk(), 0);

    EXPECT_EQ(h->checkPasswords(&wrong, &wrong), 0);
    // With no passwords at all, only a vector whose user password is empty opens.
    EXPECT_EQ(h->checkPasswords(nullptr, nullptr), t.user[0] == 0 ? 1 : 0) << "no password opens only an empty one";
    delete h;
  }
}

TEST(StandardSecurityHandler, DictionaryMappingAndRefusals) {
  const Vector* aes = nullptr;
  const Vector* aes256 = nullptr;
  const Vector* rc440 = nullptr;
  for (const Vector& t : kVectors) {
    if (!strcmp(t.name, "aes-128")) aes = &t;
    if (!strcmp(t.name, "aes-256")) aes256 = &t;
    if (!strcmp(t.name, "rc4-40")) rc440 = &t;
  }
  ASSERT_TRUE(aes && aes256 && rc440);

  {
    Fixture f(*aes);
    StandardSecurityHandler h(&f.encrypt, &f.id);
    EXPECT_TRUE(h.isUsable());
    // The aes-128 vector reports version 2 and revision 3 here while still selecting AES with a
    // 16-byte key.
    EXPECT_EQ(h.encVersion(), 2);
    EXPECT_EQ(h.encRevision(), 3);
    EXPECT_EQ(h.encAlgorithm(), cryptAES);
    EXPECT_EQ(h.fileKeyLength(), 16);
  }
  {
    Fixture f(*rc440);
    StandardSecurityHandler h(&f.encrypt, &f.id);
    EXPECT_EQ(h.fileKeyLength(), 5);
    EXPECT_EQ(h.encAlgorithm(), cryptRC4);
  }
  {
    // AES-256 files never open, whatever the password.
    Fixture f(*aes256, 48);  // its own O is 48 bytes long
    SecurityHandler* h = makeSecurityHandler(&f.encrypt, &f.id);
    ASSERT_NE(h, nullptr);
    GString user(aes256->user), owner(aes256->owner);
    EXPECT_EQ(h->checkPasswords(nullptr, &user), 0);
    EXPECT_EQ(h->checkPasswords(&owner, nullptr), 0);
    delete h;
  }
  {
    // StmF and StrF naming different filters: unusable.
    Fixture f(*aes);
    PdfObject other = nameObj("Other");
    // set replaces the StrF entry, so StrF names a filter other than StmF.
    f.encrypt.dictValue()->set("StrF", &other);
    StandardSecurityHandler h(&f.encrypt, &f.id);
    EXPECT_FALSE(h.isUsable());
  }
  {
    // An O string of 48 bytes in an RC4 file: unusable.
    Fixture f(*rc440, 48);
    StandardSecurityHandler h(&f.encrypt, &f.id);
    EXPECT_FALSE(h.isUsable());
  }
  {
    // Another handler name: no handler at all.
    Fixture f(*rc440);
    PdfObject name = nameObj("Adobe.PubSec");
    f.encrypt.dictValue()->set("Filter", &name);
    EXPECT_EQ(makeSecurityHandler(&f.encrypt, &f.id), nullptr);
  }
}

TEST(StandardSecurityHandler, KeyLengthsAreClampedToFiveToSixteenBytes) {
  const Vector* rc4128 = nullptr;
  for (const Vector& t : kVectors)
    if (!strcmp(t.name, "rc4-128")) rc4128 = &t;
  ASSERT_TRUE(rc4128);
  const struct {
    int lengthBits;
    int expectedBytes;
  } cases[] = {{128, 16}, {256, 16}, {40, 5}, {8, 5}, {0, 5}, {-64, 5}, {56, 7}};
  for (const auto& c : cases) {
    Fixture f(*rc4128);
    PdfObject len = intObj(c.lengthBits);
    f.encrypt.dictValue()->set("Length", &len);
    StandardSecurityHandler h(&f.encrypt, &f.id);
    EXPECT_EQ(h.fileKeyLength(), c.expectedBytes) << c.lengthBits;
  }
}

}  // namespace
