// Decoder of one JPEG 2000 image held in memory: a JP2-family file (boxes)
// or a bare codestream. readHeaders() reads the boxes and the codestream's
// main header; decode() reads everything and reconstructs every tile's
// sample planes in the Image.
//
// Bad input never crashes or allocates beyond the limits: it makes the call
// return false with a reason in error(). Features this decoder does not
// implement (several precincts per resolution, code-block style options,
// progression changes, packed packet headers, region of interest) also fail,
// with a line on the engine's error channel, rather than decode into garbage.
// Data that ends early is decoded as far as it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/raster/jpx/JpxImage.h"

namespace jpx {

struct Limits {
  // Samples of all tile-components together (4 bytes each): 512 MiB of
  // planes, 256 MiB in a 32-bit process, whose 2 GiB of address space also
  // holds the document, the page bitmap and the image's encoded bytes. A
  // 4096 x 4096 RGB image (48 Mi samples) fits both.
  int64_t maxSamples = sizeof(void*) >= 8 ? int64_t(1) << 27 : int64_t(1) << 26;
  // Code-blocks of all tiles together.
  int64_t maxCodeBlocks = int64_t(1) << 22;
  // Components of all tiles that receive data together (each keeps its
  // coding parameters, a few hundred bytes).
  int64_t maxTileComponents = int64_t(1) << 18;
};

class Decoder {
 public:
  // data must stay alive while the decoder is used.
  Decoder(const uint8_t* data, size_t length, Limits limits = Limits());

  bool readHeaders();
  bool decode();

  const std::string& error() const { return error_; }
  Image& image() { return img_; }

 private:
  class Reader;
  struct BitReader;

  bool fail(const char* fmt, ...);
  bool unsupported(const char* what);
  bool parseBoxes(bool headersOnly);
  bool parseColourBox(size_t pos, size_t len);
  bool parsePaletteBox(size_t pos, size_t len);
  bool parseCodestream(size_t start, size_t end, bool headersOnly);
  bool readSiz(Reader& r, size_t segEnd);
  bool readCod(Reader& r, size_t segEnd, Tile* tile);
  bool readCoc(Reader& r, size_t segEnd, Tile* tile);
  bool readCodingStyleBody(Reader& r, size_t segEnd, bool userPrecincts, CodingStyle& cs);
  bool readQcd(Reader& r, size_t segEnd, Tile* tile, bool component);
  bool readTilePart(Reader& r, size_t sotPos, size_t csEnd, bool* last);
  bool startTile(Tile& t);
  bool setUpTile(Tile& t, int index);
  bool readPackets(Tile& t, size_t pos, size_t end);
  bool nextPacket(Tile& t, int* layer, int* res, int* comp);
  bool readPacket(Tile& t, int layer, int res, int comp, size_t* pos, size_t end, bool* ranOut);
  bool reconstructTile(Tile& t);

  const uint8_t* data_;
  size_t length_;
  Limits limits_;
  Image img_;
  std::string error_;
  bool headersRead_ = false;
  size_t csStart_ = 0, csEnd_ = 0;  // codestream range
  size_t firstSot_ = 0;             // where tile-parts begin
  int64_t codeBlocks_ = 0;
  int64_t samples_ = 0;
  int64_t tileComps_ = 0;
  // Code-blocks of the packet being read (kept to spare an allocation a packet).
  struct Included {
    CodeBlock* cb;
    int passes;
    uint32_t length;
  };
  std::vector<Included> included_;
};

}  // namespace jpx
