/*
 * Parses a whole HTTP/1.x response held in memory. httpHeadLength finds where the head ends.
 * parseHttpResponse then checks the status line and reads its three-digit status. findHeader scans
 * the head's lines without regard to case, and its results decide among a redirect target, a
 * failure and the body.
 */
#include "engine/core/source/HttpResponse.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || lower(s[i]) != lower(prefix[i])) return false;
  return true;
}

// The value of the first header called name (case-insensitive), trimmed.
bool findHeader(const std::string& head, const char* name, std::string* value) {
  // The colon is part of the key, so Content-Length does not match a header whose name merely
  // starts with it.
  std::string key = std::string(name) + ":";
  // Scanning starts after the first newline, which skips the status line; a line may keep its CR,
  // which the trim removes.
  size_t pos = head.find('\n');
  while (pos != std::string::npos && pos + 1 < head.size()) {
    size_t start = pos + 1;
    size_t eol = head.find('\n', start);
    std::string line = head.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
    if (startsWithNoCase(line, key.c_str())) {
      size_t b = key.size();
      while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
      size_t e = line.size();
      while (e > b && (line[e - 1] == '\r' || line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
      *value = line.substr(b, e - b);
      return true;
    }
    pos = eol;
  }
  return false;
}

}  // namespace

size_t httpHeadLength(const std::string& raw) {
  size_t crlf = raw.find("\r\n\r\n");
  size_t lf = raw.find("\n\n");
  // Whichever blank line comes first wins. Example: HTTP/1.0 200 OK followed by CR LF CR LF and
  // abc has its blank line at 15, so the head is 19 bytes and the body is abc.
  if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) return crlf + 4;
  if (lf != std::string::npos) return lf + 2;
  return 0;
}

HttpOutcome parseHttpResponse(const std::string& raw, std::vector<uint8_t>* body, std::string* location) {
  body->clear();
  size_t headLength = httpHeadLength(raw);
  if (headLength == 0 || headLength > kMaxHttpHeadBytes) return HttpOutcome::failed;
  std::string head = raw.substr(0, headLength);

  // "HTTP/1.x NNN reason"
  if (head.compare(0, 5, "HTTP/") != 0) return HttpOutcome::failed;
  size_t sp = head.find(' ');
  // The three bytes after the first space must be digits: HTTP/1.0 301 Moved gives 301.
  if (sp == std::string::npos || sp + 4 > head.size()) return HttpOutcome::failed;
  int status = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    if (head[i] < '0' || head[i] > '9') return HttpOutcome::failed;
    status = status * 10 + (head[i] - '0');
  }

  std::string value;
  if (status >= 300 && status < 400 && findHeader(head, "Location", &value) && !value.empty()) {
    *location = value;
    return HttpOutcome::redirect;
  }
  if (status < 200 || status >= 300) return HttpOutcome::failed;
  if (findHeader(head, "Transfer-Encoding", &value)) return HttpOutcome::failed;  // never sent to 1.0 clients
  size_t bodyLength = raw.size() - headLength;
  if (findHeader(head, "Content-Length", &value)) {
    // At most 18 digits keeps the value under 10^18, so the uint64_t sum cannot overflow.
    if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos)
      return HttpOutcome::failed;
    uint64_t declared = 0;
    for (char c : value) declared = declared * 10 + uint64_t(c - '0');
    if (declared > bodyLength) return HttpOutcome::failed;  // the connection broke off
    // Bytes past the declared length are dropped: Content-Length 5 with 8 bytes after the head
    // keeps the first 5.
    bodyLength = size_t(declared);
  }
  body->assign(raw.begin() + long(headLength), raw.begin() + long(headLength + bodyLength));
  return HttpOutcome::ok;
}
