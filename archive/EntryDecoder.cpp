#include "archive/EntryDecoder.h"

#include "archive/EntryDataIO.h"

namespace arc {

EntryDecoder::EntryDecoder(EntryDataIO& io) : io_(io) {}
EntryDecoder::~EntryDecoder() = default;

bool EntryDecoder::canDecode(int) { return false; }

void EntryDecoder::run(int, bool) {
  // Versions without a decoder produce no data; the entry's CRC check decides.
}

}  // namespace arc
