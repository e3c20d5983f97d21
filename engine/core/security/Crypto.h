// Cipher primitives of the standard security handler: MD5, RC4 and AES-128
// decryption. Self-contained; keys and states are plain buffers that the
// callers wipe when they are done with them.
#pragma once

#include <cstddef>
#include <cstdint>

// MD5 of message (RFC 1321) into digest[16].
void md5Digest(const uint8_t* message, size_t length, uint8_t digest[16]);

// Incremental MD5, for key material gathered from several pieces.
struct Md5Context {
  uint32_t state[4];
  uint64_t bitCount;
  uint8_t buffer[64];
};
void md5Begin(Md5Context* ctx);
void md5Update(Md5Context* ctx, const uint8_t* data, size_t length);
void md5Finish(Md5Context* ctx, uint8_t digest[16]);

// RC4 key schedule over key[keyLength] (keyLength >= 1) into state[256].
void rc4Init(uint8_t state[256], const uint8_t* key, int keyLength);
// The input byte XOR the next keystream byte; x and y are the two indices.
uint8_t rc4Next(uint8_t state[256], uint8_t* x, uint8_t* y, uint8_t in);

// AES-128 decryption key schedule (11 round keys of 16 bytes, in the order
// the inverse cipher uses them).
struct AesDecryptKey {
  uint8_t roundKeys[11][16];
};
void aesExpandDecryptKey(AesDecryptKey* out, const uint8_t key[16]);
// Decrypts one 16-byte block in place (no chaining).
void aesDecryptBlock(const AesDecryptKey* key, uint8_t block[16]);
// Encrypts one block in place; used by tests to make fixtures.
void aesEncryptBlock(const uint8_t key[16], uint8_t block[16]);

// Overwrites a buffer that held a key or password in a way the compiler
// cannot drop.
void secureWipe(void* p, size_t n);
