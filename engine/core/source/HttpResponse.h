// Reading the answer of an HTTP/1.0 server, kept apart from the sockets so
// that it can be tested and fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class HttpOutcome { ok, failed, redirect };

// Longest response head accepted.
const size_t kMaxHttpHeadBytes = 64 * 1024;

// Where the head of raw ends (the position after its blank line), or 0
// when raw holds no complete head yet.
size_t httpHeadLength(const std::string& raw);

// Splits a whole response (all the server sent before closing) into its
// body. A 3xx answer with a Location header gives redirect and the target.
// Anything but a 2xx answer, a malformed status line, a Content-Length that
// is not a plain number or exceeds the bytes received, and any
// Transfer-Encoding give failed.
HttpOutcome parseHttpResponse(const std::string& raw, std::vector<uint8_t>* body, std::string* location);
