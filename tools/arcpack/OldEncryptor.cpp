/*
 * Encrypts entry data in place with the cipher the unpack version selects, using the reader's own
 * keys, so that the reader's decryption undoes it.
 */
#include "tools/arcpack/OldEncryptor.h"

namespace arcpack {

OldEncryptor::OldEncryptor(const std::string& password, int version) : version_(version) {
  keys_.setPassword(password);
}

OldEncryptor OldEncryptor::forComment() {
  OldEncryptor e;
  e.keys_.c13.setCommentStart();
  e.version_ = 13;
  return e;
}

void OldEncryptor::encrypt(std::vector<uint8_t>& data) {
  if (version_ < 15) {
    for (uint8_t& b : data) b = uint8_t(b + keys_.c13.next());
  } else if (version_ < 20) {
    keys_.c15.apply(data.data(), data.size());
  } else {
    // Rounds up to whole blocks: 17 bytes become 32.
    data.resize((data.size() + 15) & ~size_t(15), 0);
    for (size_t i = 0; i < data.size(); i += 16) keys_.c20.encryptBlock(data.data() + i);
  }
}

}  // namespace arcpack
