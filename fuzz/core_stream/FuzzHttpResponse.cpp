// The HTTP answer parser of the byte source's own client.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/source/HttpResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> body;
  std::string location;
  HttpOutcome outcome = parseHttpResponse(raw, &body, &location);
  if (body.size() > size) std::abort();
  if (outcome != HttpOutcome::ok && !body.empty()) std::abort();
  return 0;
}
