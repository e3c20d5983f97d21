// Byte-source services over POSIX: stdio with 64-bit offsets, a small
// HTTP/1.0 client over sockets ("http://" only), and exclusive temporary files.
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/source/DataSourcePlatform.h"
#include "engine/core/source/HttpResponse.h"

namespace dsplatform {

// origin 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; anything else fails without touching
// the stream.
bool fileSeek(FILE* f, int64_t offset, int origin) {
  static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!f || origin < 0 || origin > 2) return false;
  return fseeko(f, off_t(offset), whence[origin]) == 0;
}

// ftello's -1 on error passes through; a null stream gives 0.
int64_t fileTell(FILE* f) { return f ? int64_t(ftello(f)) : 0; }

namespace {

// Allows the first request plus five redirects: the loop in httpGet runs for hop 0 to 5.
const int kMaxRedirects = 5;
// Applied to both receive and send on each socket.
const int kTimeoutSeconds = 30;

struct Url {
  std::string host, port, path;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Unlike the helper in DataSource.cpp, both sides are lowered here.
bool iequalsPrefix(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix)
    if (lower(*s) != lower(*prefix)) return false;
  return true;
}

bool parseUrl(const std::string& url, Url* out) {
  if (!iequalsPrefix(url.c_str(), "http://")) return false;
  size_t p = 7;
  size_t end = url.find_first_of("/?#", p);
  // The authority runs up to the first '/', '?' or '#', or to the end of the string.
  std::string authority = url.substr(p, end == std::string::npos ? std::string::npos : end - p);
  size_t at = authority.rfind('@');
  // User information before the last '@' is dropped and never sent.
  if (at != std::string::npos) authority.erase(0, at + 1);
  out->port = "80";
  // For "[::1]:8080" the host is "::1" and the port "8080". Any byte after ']' other than ':'
  // fails the parse.
  if (!authority.empty() && authority[0] == '[') {  // IPv6 literal
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out->host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      out->port = authority.substr(close + 2);
    }
  } else {
    size_t colon = authority.find(':');
    out->host = authority.substr(0, colon);
    if (colon != std::string::npos) out->port = authority.substr(colon + 1);
  }
  // The port must be one to five digits; its numeric range is not checked here.
  if (out->host.empty() || out->port.empty() || out->port.size() > 5 ||
      out->port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out->path = end == std::string::npos ? "/" : url.substr(end);
  size_t hash = out->path.find('#');
  if (hash != std::string::npos) out->path.erase(hash);
  if (out->path.empty() || out->path[0] != '/') out->path.insert(0, "/");
  // Bytes that would break the request line are sent escaped.
  std::string clean;
  for (char c : out->path) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) {
      static const char hex[] = "0123456789ABCDEF";
      clean += '%';
      clean += hex[u >> 4];
      clean += hex[u & 15];
    } else {
      clean += c;
    }
  }
  out->path = clean;
  return true;
}

int connectTo(const Url& url) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    // SOCK_CLOEXEC keeps the socket from being inherited by programs this process starts.
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    timeval tv;
    tv.tv_sec = kTimeoutSeconds;
    tv.tv_usec = 0;
    // The send timeout also bounds connect on Linux.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // The first address that accepts the connection wins; each failed socket is closed before the
    // next is tried.
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(list);
  return fd;
}

bool sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    // MSG_NOSIGNAL turns a peer that closed the connection into an error return instead of
    // SIGPIPE. A zero or negative count fails the whole send.
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += size_t(n);
  }
  return true;
}

enum class Fetch { ok, failed, redirect };

Fetch fetchOnce(const Url& url, int64_t maxBytes, std::vector<uint8_t>* body, std::string* location) {
  int fd = connectTo(url);
  if (fd < 0) return Fetch::failed;
  // A host containing ':' came from an IPv6 literal and is put back in brackets. The port is added
  // only when it is not 80.
  std::string hostHeader = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  if (url.port != "80") hostHeader += ":" + url.port;
  std::string request = "GET " + url.path + " HTTP/1.0\r\nHost: " + hostHeader +
                        "\r\nUser-Agent: ZPDFLib\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  if (!sendAll(fd, request)) {
    ::close(fd);
    return Fetch::failed;
  }
  // An HTTP/1.0 answer ends when the server closes the connection.
  std::string raw;
  // Stays 0 until httpHeadLength finds the whole head; after that it is never recomputed.
  size_t headLength = 0;
  char chunk[16384];
  for (;;) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0) {
      ::close(fd);
      return Fetch::failed;
    }
    if (n == 0) break;
    raw.append(chunk, size_t(n));
    if (headLength == 0) {
      headLength = httpHeadLength(raw);
      // A head that has not ended within kMaxHttpHeadBytes fails the fetch.
      if (headLength == 0 && raw.size() > kMaxHttpHeadBytes) {
        ::close(fd);
        return Fetch::failed;
      }
    }
    // Only bytes after the head count against maxBytes, checked as they arrive so an oversized
    // body is cut off early.
    if (headLength && int64_t(raw.size() - headLength) > maxBytes) {
      ::close(fd);
      return Fetch::failed;
    }
  }
  ::close(fd);
  switch (parseHttpResponse(raw, body, location)) {
    case HttpOutcome::ok: return Fetch::ok;
    case HttpOutcome::redirect: return Fetch::redirect;
    default: return Fetch::failed;
  }
}

}  // namespace

bool httpGet(const char* address, int64_t maxBytes, std::vector<uint8_t>* body) {
  std::string current = address;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    Url url;
    if (!parseUrl(current, &url)) return false;
    std::string location;
    switch (fetchOnce(url, maxBytes, body, &location)) {
      case Fetch::ok:
        return true;
      case Fetch::failed:
        body->clear();
        return false;
      case Fetch::redirect:
        if (!location.empty() && location[0] == '/')
          location = "http://" + (url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host) +
                     ":" + url.port + location;
        current = location;
        break;
    }
  }
  // Reached only when every allowed hop was a redirect.
  body->clear();
  return false;
}

// Empty TEMP or TMPDIR values are skipped, so the result is never empty.
std::string tempFolder() {
  const char* t = std::getenv("TEMP");
  if (t && *t) return t;
  t = std::getenv("TMPDIR");
  if (t && *t) return t;
  return "/tmp";
}

FILE* createTempFile(const std::string& folder, const char* suffix, const char* mode, std::string* path) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  name += "XXXXXX";
  size_t suffixLen = suffix ? std::strlen(suffix) : 0;
  if (suffixLen) name += suffix;
  std::vector<char> tmpl(name.begin(), name.end());
  tmpl.push_back('\0');
  // mkstemps replaces the six X's that sit just before the suffix and creates the file
  // exclusively, so an existing name is never reused.
  int fd = mkstemps(tmpl.data(), int(suffixLen));
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (!f) {
    ::close(fd);
    // The file already exists when fdopen fails, so it is removed rather than left behind empty.
    unlink(tmpl.data());
    return nullptr;
  }
  *path = tmpl.data();
  return f;
}

}  // namespace dsplatform
