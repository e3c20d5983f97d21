// Tokenizer for the PostScript-style text of CMap files and ToUnicode
// streams: names, numbers, strings "(...)", hexadecimal strings "<...>" and
// the brackets "[" and "]", with "%" comments skipped.
#pragma once

class PSTokenReader {
 public:
  // Returns the next byte 0..255, or -1 at the end of data.
  using CharReader = int (*)(void* data);

  PSTokenReader(CharReader reader, void* data);
  PSTokenReader(const PSTokenReader&) = delete;
  PSTokenReader& operator=(const PSTokenReader&) = delete;

  // Reads one token into buf (at most size - 1 characters; the rest of a
  // longer token is consumed and dropped; buf is always terminated). False
  // at the end of data, with buf empty and *length 0.
  bool nextToken(char* buf, int size, int* length);

 private:
  int lookChar();
  int getChar();

  CharReader reader_;
  void* data_;
  int peeked_;  // one character of look-ahead, -1 when empty
};
