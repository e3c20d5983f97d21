/*
 * Adapts jpx::Decoder to the filter-stream interface. rewind reads the whole source into a growing
 * buffer and decodes every tile at once. prepareOutput then picks the delivered channels and
 * precomputes per-column tile and sample indices. fillRow builds one packed output row at a time
 * from the decoded tile planes, and readByte, peekByte and readBlock hand out its bytes until
 * curY_ reaches the height. A failure leaves width_, height_ and bits_ at 0 and a reason in
 * error_, so reads deliver nothing; queryImageParams parses only the headers, from a separate copy
 * of the source bytes.
 */
#include "engine/raster/jpx/JPXStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/stream/FilterChain.h"
#include "engine/core/base/GMem.h"
#include "engine/core/object/PdfObject.h"
#include "engine/raster/jpx/JpxDecoder.h"

namespace {

// Rounds a/b up for non-negative a and positive b, e.g. ceilDiv(5, 2) = 3; the canvas coordinates
// passed here are never negative.
int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

JPXStream::JPXStream(Stream* source, jpx::Limits limits) : FilterStream(source), limits_(limits) {}

JPXStream::~JPXStream() { release(); }

// Puts the stream back in the state reads treat as the end: with no decoder and rowPos_ == rowEnd_
// == 0, fillRow returns false at once. Swapping with empty vectors frees their memory, which clear
// alone would keep.
void JPXStream::release() {
  dec_.reset();
  data_.release();
  chans_.clear();
  std::vector<int32_t>().swap(tileCol_);
  std::vector<int32_t>().swap(colIdx_);
  std::vector<int32_t>().swap(lineVals_);
  std::vector<uint8_t>().swap(row_);
  width_ = height_ = bits_ = 0;
  curY_ = 0;
  rowPos_ = rowEnd_ = 0;
}

// Frees the decoded planes before the source stream is finished.
void JPXStream::finish() {
  release();
  FilterStream::finish();
}

// width_ is set only by a successful prepareOutput and zeroed by release, so this is null before
// the first rewind and after a failed one.
const jpx::Image* JPXStream::image() const { return dec_ && width_ ? &dec_->image() : nullptr; }

bool JPXStream::loadSource() {
  // Grown with realloc, which moves large blocks by remapping their pages
  // rather than copying them into a second buffer.
  data_.release();
  source_->rewind();
  for (;;) {
    // Capacity doubles from 65536; after 15 doublings it reaches exactly 0x80000000, the largest
    // size allowed, and the next doubling fails.
    if (data_.size == data_.capacity) {
      size_t cap = data_.capacity ? data_.capacity * 2 : 65536;
      // The codestream's offsets are 32-bit.
      if (cap > 0x80000000u) {
        error_ = "image data above 2 GB";
        data_.release();
        return false;
      }
      void* p = std::realloc(data_.bytes, cap);
      // A failed realloc leaves the old block in data_ for release to free; rewind turns the
      // exception into an "out of memory" error.
      if (!p) throw GMemException();
      data_.bytes = static_cast<uint8_t*>(p);
      data_.capacity = cap;
    }
    // At most 1 MiB per call, so the count fits the int that readBlock takes.
    int want = int(std::min<size_t>(data_.capacity - data_.size, 1 << 20));
    int n = source_->readBlock(data_.bytes + data_.size, want);
    // Zero or a negative count ends the input; whatever was read so far is kept, even if it is
    // empty.
    if (n <= 0) break;
    data_.size += size_t(n);
  }
  return true;
}

// Every rewind starts over: the previous decode is dropped and the source is read and decoded
// again, so two rewinds cost two full decodes.
void JPXStream::rewind() {
  release();
  error_.clear();
  try {
    if (!loadSource()) return;
    // The decoder reads from data_.bytes during decode, so the buffer is released only after
    // decode returns.
    dec_.reset(new jpx::Decoder(data_.bytes, data_.size, limits_));
    if (!dec_->decode()) {
      // The message is copied before release destroys the decoder that owns it.
      error_ = dec_->error();
      release();
      return;
    }
    // Every sample is in the planes now; the encoded bytes are not read again.
    data_.release();
    // prepareOutput has already put its reason in error_; release empties everything else.
    if (!prepareOutput()) release();
  } catch (GMemException&) {
    // Memory ran out (a large image in a 32-bit process): this image is
    // empty, the document goes on.
    error_ = "out of memory";
    release();
  } catch (std::bad_alloc&) {
    error_ = "out of memory";
    release();
  }
}

// Builds the delivered channels in two steps: base channels from the component map, the palette or
// the plain components; then, when channel definitions exist, a colour-ordered selection of them.
// bits becomes the shared precision when every channel has the same one of at most 8; otherwise it
// is 8. E.g. precisions 8, 8, 8 give 8; 4 and 4 give 4; 12 and 12 give 8; 4 and 8 give 8.
bool JPXStream::chooseChannels(const jpx::Image& img, std::vector<Channel>* out, int* bits) {
  std::vector<Channel> base;
  auto compChannel = [&](int c) {
    const jpx::ComponentInfo& ci = img.comps[size_t(c)];
    // Precision is capped at 31 so a sample and its shifts fit an int32.
    return Channel{c, -1, std::min(ci.precision, 31), ci.isSigned};
  };
  auto paletteChannel = [&](int c, int col) {
    return Channel{c, col, img.palette.depth[size_t(col)], img.palette.isSigned[size_t(col)] != 0};
  };
  // A colour space in the image's PDF dictionary overrides the file's own
  // colour information: a palette's indices are delivered as they are (for
  // an Indexed space to look up), not expanded.
  PdfDict* dict = streamDict();
  PdfObject cs;
  if (dict) dict->lookup("ColorSpace", &cs);
  // Raw indices apply only when there is a palette and the lookup yields a ColorSpace that is
  // neither null nor none.
  const bool rawIndices = img.havePalette && !cs.isNull() && !cs.isNone();
  cs.release();
  if (rawIndices) {
    // Each component the map names is delivered once, in first-seen order, with palette columns
    // ignored. E.g. a map naming component 0 for three palette columns yields one channel of
    // component 0. Out-of-range components are skipped, and component 0 is the fallback when none
    // remain.
    std::vector<int> comps;
    for (const jpx::ChannelMap& m : img.compMap)
      if (m.component >= 0 && m.component < img.ncomps &&
          std::find(comps.begin(), comps.end(), m.component) == comps.end())
        comps.push_back(m.component);
    if (comps.empty()) comps.push_back(0);
    out->clear();
    for (int c : comps) out->push_back(compChannel(c));
  } else if (img.haveCompMap) {
    // Each map entry becomes a channel, in map order; unlike the raw-index branch, a reference out
    // of range fails the whole image.
    for (const jpx::ChannelMap& m : img.compMap) {
      if (m.component >= img.ncomps) {
        error_ = "component mapping names component " + std::to_string(m.component);
        return false;
      }
      if (m.paletteColumn >= 0 && (!img.havePalette || m.paletteColumn >= img.palette.columns)) {
        error_ = "component mapping names palette column " + std::to_string(m.paletteColumn);
        return false;
      }
      base.push_back(m.paletteColumn >= 0 ? paletteChannel(m.component, m.paletteColumn) : compChannel(m.component));
    }
  } else if (img.havePalette) {
    // A palette without a component map is applied to component 0, giving one channel per palette
    // column.
    for (int col = 0; col < img.palette.columns; ++col) base.push_back(paletteChannel(0, col));
  } else {
    for (int c = 0; c < img.ncomps; ++c) base.push_back(compChannel(c));
  }
  // In the raw-index branch the list is already final; that branch leaves base empty, so the steps
  // below do not apply to it.
  if (!rawIndices) out->clear();
  if (!rawIndices && img.haveChannelDefs) {
    // Colour channels by association; opacity channels are not delivered.
    std::vector<std::pair<int, int>> colour;  // (association, channel)
    std::vector<bool> opacity(base.size(), false);
    for (const jpx::ChannelDef& d : img.channelDefs) {
      if (d.channel < 0 || size_t(d.channel) >= base.size()) continue;
      // Type 0 entries with an association from 1 to 0xFFFE are colour channels; stable_sort
      // orders them by association and keeps file order among equal ones.
      if (d.type == 0 && d.assoc >= 1 && d.assoc < 0xFFFF) colour.push_back({d.assoc, d.channel});
      if (d.type == 1 || d.type == 2) opacity[size_t(d.channel)] = true;
    }
    std::stable_sort(colour.begin(), colour.end());
    if (!colour.empty()) {
      for (auto& p : colour) out->push_back(base[size_t(p.second)]);
    } else {
      // With no colour entries, every base channel not marked as opacity is kept, in base order.
      for (size_t i = 0; i < base.size(); ++i) {
        if (!opacity[i]) out->push_back(base[i]);
      }
    }
  }
  // If the definitions selected nothing, every base channel is delivered instead.
  if (out->empty() && !rawIndices) *out = base;
  if (out->size() > size_t(maxChannels)) {
    error_ = "image has " + std::to_string(out->size()) + " channels";
    return false;
  }
  int p = (*out)[0].precision;
  bool same = true;
  for (const Channel& ch : *out) same = same && ch.precision == p;
  *bits = same && p <= 8 ? p : 8;
  return true;
}

// Checks the output size, then precomputes, for each output column x, its tile column and, per
// channel, the sample index within that tile-component's row, so fillRow does no division per
// pixel.
bool JPXStream::prepareOutput() {
  const jpx::Image& img = dec_->image();
  int bits = 0;
  if (!chooseChannels(img, &chans_, &bits)) return false;
  if (img.width() > 0x7FFFFFFFu || img.height() > 0x7FFFFFFFu) {
    error_ = "image larger than 2^31 pixels across";
    return false;
  }
  // The row tables hold a value per sample of a row; tiles without data
  // make wide images cheap to declare, so rows are held to the sample limit.
  int64_t rowSamples = int64_t(img.width()) * int64_t(chans_.size());
  if (rowSamples > limits_.maxSamples) {
    error_ = "image rows of " + std::to_string(rowSamples) + " samples";
    return false;
  }
  // Like the DCT decoder's frames: at most 2^31 - 1 samples an image, which
  // also keeps a small file from declaring minutes of empty rows.
  if (rowSamples * int64_t(img.height()) > 0x7FFFFFFF) {
    error_ = "image of " + std::to_string(rowSamples * int64_t(img.height())) + " samples";
    return false;
  }
  // rowSamples times the height is at most 2^31 - 1, so rowBits fits int64 with room to spare.
  int64_t rowBits = rowSamples * bits;
  width_ = int(img.width());
  height_ = int(img.height());
  bits_ = bits;
  size_t nch = chans_.size();
  tileCol_.resize(size_t(width_));
  colIdx_.resize(size_t(width_) * nch);
  for (int x = 0; x < width_; ++x) {
    int64_t xx = int64_t(img.xosiz) + x;
    // xx is the canvas x of output column x. E.g. xtosiz 0, xtsiz 256 and xosiz 100: x = 200 gives
    // xx 300 and tile column 1.
    int64_t col = (xx - img.xtosiz) / img.xtsiz;
    tileCol_[size_t(x)] = int32_t(col);
    // tx0..tx1 is the part of that tile inside the image area on the canvas.
    int64_t tx0 = std::max<int64_t>(int64_t(img.xtosiz) + col * img.xtsiz, img.xosiz);
    int64_t tx1 = std::min<int64_t>(int64_t(img.xtosiz) + (col + 1) * img.xtsiz, img.xsiz);
    for (size_t ch = 0; ch < nch; ++ch) {
      int dx = img.comps[size_t(chans_[ch].comp)].dx;
      // A component subsampled by dx holds the tile's samples from ceil(tx0/dx) onward, so the
      // index is ceil(xx/dx) minus that start. E.g. dx 2, tx0 256 and xx 301 give 151 - 128 = 23.
      // The clamp keeps the index within the tile-component's row.
      int64_t c0 = ceilDiv(tx0, dx), c1 = ceilDiv(tx1, dx);
      int64_t idx = std::clamp<int64_t>(ceilDiv(xx, dx) - c0, 0, std::max<int64_t>(c1 - c0 - 1, 0));
      colIdx_[ch * size_t(width_) + size_t(x)] = int32_t(idx);
    }
  }
  lineVals_.resize(size_t(width_) * nch);
  lineIdx_.resize(size_t(width_));
  // One packed row, rounded up to whole bytes; e.g. 3 channels of width 5 at 4 bits are 60 bits,
  // stored in 8 bytes.
  row_.resize(size_t((rowBits + 7) / 8));
  curY_ = 0;
  rowPos_ = rowEnd_ = 0;
  return true;
}

// Produces output row curY_. It gathers each channel's samples into lineVals_, interleaved by
// pixel (channel ch of pixel i at i*nch+ch), walking runs of columns that share a tile, then packs
// them into row_ at bits_ per sample. Returns false past the last row or without a decoder, which
// ends reading.
bool JPXStream::fillRow() {
  if (!dec_ || curY_ >= height_) return false;
  const jpx::Image& img = dec_->image();
  size_t nch = chans_.size();
  int64_t yy = int64_t(img.yosiz) + curY_;
  // The tile row and its clipped vertical extent are the same for every column of this row, so
  // they are computed once here.
  int64_t trow = (yy - img.ytosiz) / img.ytsiz;
  int64_t ty0 = std::max<int64_t>(int64_t(img.ytosiz) + trow * img.ytsiz, img.yosiz);
  int64_t ty1 = std::min<int64_t>(int64_t(img.ytosiz) + (trow + 1) * img.ytsiz, img.ysiz);
  int32_t* vals = lineVals_.data();
  int x = 0;
  while (x < width_) {
    int32_t tcol = tileCol_[size_t(x)];
    int xe = x;
    while (xe < width_ && tileCol_[size_t(xe)] == tcol) ++xe;
    const jpx::Tile& tile = img.tiles[size_t(trow) * size_t(img.tileCols) + size_t(tcol)];
    for (size_t ch = 0; ch < nch; ++ch) {
      const Channel& c = chans_[ch];
      const int32_t* src = nullptr;
      const float* fsrc = nullptr;
      // A tile that was not decoded leaves both sources null.
      if (tile.decoded) {
        const jpx::TileComponent& tc = tile.comps[size_t(c.comp)];
        int dy = img.comps[size_t(c.comp)].dy;
        int64_t r0 = ceilDiv(ty0, dy), r1 = ceilDiv(ty1, dy);
        // Row within the tile-component, by the same ceil mapping as the columns; e.g. dy 2, ty0 0
        // and yy 5 give row 3.
        int64_t r = std::clamp<int64_t>(ceilDiv(yy, dy) - r0, 0, std::max<int64_t>(r1 - r0 - 1, 0));
        size_t at = size_t(r) * size_t(tc.width());
        // reconstructTile fills only one of the two planes, integer for reversible tiles and float
        // otherwise, so at most one source is set.
        if (!tc.samples.empty()) src = tc.samples.data() + at;
        if (!tc.fsamples.empty()) fsrc = tc.fsamples.data() + at;
      }
      const int32_t* idx = colIdx_.data() + ch * size_t(width_);
      int32_t* out = vals + ch;
      if (fsrc) {
        // Irreversible planes hold whole values as floats; the palette
        // needs integers.
        rowInts_.resize(size_t(xe - x));
        for (int i = x; i < xe; ++i) {
          // Whole values within the component's range; only 2^31 itself can
          // come out of a 31-bit one rounded to float.
          float f = fsrc[idx[i]];
          rowInts_[size_t(i - x)] = f >= 2147483520.0f ? INT32_MAX : int32_t(f);
        }
        // After conversion, rowInts_ holds one value per output column of the run. src is shifted
        // back by x and lineIdx_ maps each column to itself, so the loops below read rowInts_[i -
        // x].
        src = rowInts_.data() - x;
        for (int i = x; i < xe; ++i) lineIdx_[size_t(i)] = i;
        idx = lineIdx_.data();
      }
      if (!src) {
        // A tile without data delivers zeros.
        for (int i = x; i < xe; ++i) out[size_t(i) * nch] = 0;
      } else if (c.paletteColumn < 0) {
        for (int i = x; i < xe; ++i) out[size_t(i) * nch] = src[idx[i]];
      } else {
        const jpx::PaletteInfo& pal = img.palette;
        for (int i = x; i < xe; ++i) {
          // Indices outside the palette read its first or last entry; e.g. with 256 entries, 300
          // reads entry 255 and -1 reads entry 0.
          int32_t e = std::clamp<int32_t>(src[idx[i]], 0, pal.entries - 1);
          out[size_t(i) * nch] = pal.values[size_t(e) * size_t(pal.columns) + size_t(c.paletteColumn)];
        }
      }
    }
    x = xe;
  }
  // Pack.
  size_t total = size_t(width_) * nch;
  uint8_t* o = row_.data();
  // bits_ is 8 when every channel has 8 bits, or when precisions differ or exceed 8, so each
  // channel is scaled by its own precision here.
  if (bits_ == 8) {
    for (size_t ch = 0; ch < nch; ++ch) {
      int p = chans_[ch].precision;
      for (size_t i = ch; i < total; i += nch) {
        int32_t v = vals[i];
        if (p > 8) {
          // Deeper samples keep their top 8 bits; e.g. a 12-bit 4000 becomes 250.
          v >>= p - 8;
        } else if (p < 8) {
          // Mixed precisions: stretch to the 8-bit range.
          int32_t mx = (1 << p) - 1;
          // Unsigned values are clamped to 0..2^p - 1 and stretched to 0..255, e.g. a 4-bit 9
          // gives 9*255/15 = 153; signed values are shifted up instead.
          v = chans_[ch].isSigned ? int32_t(uint32_t(v) << (8 - p)) : std::clamp(v, 0, mx) * 255 / mx;
        }
        o[i] = uint8_t(v);
      }
    }
  } else {
    // Samples are packed most significant bit first; e.g. at 4 bits, 3 then 10 give the byte 0x3A.
    // A partial last byte is padded with zero bits.
    uint32_t acc = 0;
    int n = 0;
    size_t k = 0;
    uint32_t mask = (1u << bits_) - 1;
    for (size_t i = 0; i < total; ++i) {
      acc = acc << bits_ | (uint32_t(vals[i]) & mask);
      n += bits_;
      if (n >= 8) {
        o[k++] = uint8_t(acc >> (n - 8));
        n -= 8;
      }
    }
    if (n > 0) o[k++] = uint8_t(acc << (8 - n));
  }
  rowPos_ = 0;
  rowEnd_ = int(row_.size());
  ++curY_;
  return rowEnd_ > 0;
}

// Copies across row boundaries, refilling row_ each time a row is used up; returns fewer than n
// bytes only at the end of the image, and 0 when nothing was decoded.
int JPXStream::readBlock(uint8_t* buf, int n) {
  int done = 0;
  while (done < n) {
    if (rowPos_ >= rowEnd_ && !fillRow()) break;
    int k = std::min(n - done, rowEnd_ - rowPos_);
    std::memcpy(buf + done, row_.data() + rowPos_, size_t(k));
    rowPos_ += k;
    done += k;
  }
  return done;
}

void JPXStream::queryImageParams(int* bitsPerComponent, StreamColorSpaceMode* csMode) {
  // The decoded image (if any) keeps its bytes; the headers are read from
  // a copy of their own.
  SourceBytes keep = data_;
  data_ = SourceBytes();
  error_.clear();
  bool ok = loadSource();
  // The source is finished here; the next rewind rewinds it again through loadSource.
  source_->finish();
  SourceBytes headers = data_;
  data_ = keep;
  if (!ok) {
    std::free(headers.bytes);
    return;
  }
  // The header copy is freed by owner on every path out of the function.
  std::unique_ptr<uint8_t, void (*)(void*)> owner(headers.bytes, std::free);
  jpx::Decoder dec(headers.bytes, headers.size, limits_);
  std::vector<Channel> chans;
  int bits = 0;
  // The channel choice runs on the same palette, map and definitions that a full decode would see,
  // so the bits and the channel count match what reading delivers.
  if (dec.readHeaders() && chooseChannels(dec.image(), &chans, &bits)) {
    const jpx::Image& img = dec.image();
    int n = int(chans.size());
    StreamColorSpaceMode mode = streamCSNone;
    // The colour box's enumerated space decides the mode only when the channel count fits it.
    // Otherwise the count alone decides: 1 gives gray, 3 RGB, 4 CMYK, and any other count no mode.
    if (img.haveColour) {
      int e = img.colourEnum;
      if ((e == 0 || e == 17) && n == 1) mode = streamCSDeviceGray;
      if ((e == 16 || e == 20 || e == 21) && n == 3) mode = streamCSDeviceRGB;
      if (e == 12 && n == 4) mode = streamCSDeviceCMYK;
    }
    if (mode == streamCSNone) {
      mode = n == 1 ? streamCSDeviceGray : n == 3 ? streamCSDeviceRGB : n == 4 ? streamCSDeviceCMYK : streamCSNone;
    }
    *bitsPerComponent = bits;
    if (mode != streamCSNone) *csMode = mode;
  } else if (error_.empty()) {
    error_ = dec.error();
  }
}

void installJPXFilter() {
  // The maker ignores the filter parameters and uses the default limits.
  setFilterMaker(PluggedFilter::JPX, [](Stream* src, PdfObject* params) -> Stream* { return new JPXStream(src); });
}
