// A tiny HTTP server on 127.0.0.1 for tests that read "http://"
// addresses: fixed answers by path, served on a thread of its own.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// SocketHandle and CLOSE_SOCKET let the same server code run on Winsock and on POSIX sockets.
typedef SOCKET SocketHandle;
#define CLOSE_SOCKET closesocket
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int SocketHandle;
#define CLOSE_SOCKET ::close
// Defined as -1 on POSIX so that serve's check of accept's result reads the same on both
// platforms.
#define INVALID_SOCKET (-1)
#endif

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace pgtest {

// A tiny HTTP server on 127.0.0.1 with a free port, serving fixed answers
// by path on a thread of its own until it is destroyed.
class LoopbackServer {
 public:
  // The reply is built as "HTTP/1.0 " + status, then headers verbatim, so each header must end in
  // "\r\n". Content-Length is added only when headers lack one.
  struct Answer {
    std::string status;  // "200 OK"
    std::string headers;
    std::string body;
  };

  explicit LoopbackServer(std::map<std::string, Answer> routes) : routes_(std::move(routes)) {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    // Binding port 0 lets the system choose a free port, which getsockname then reads back. The
    // thread starts last, so serve sees listener_ and port_ already set.
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 8);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackServer() {
    // stop_ is set before the wake-up connection. When accept returns that connection, serve sees
    // stop_, closes it and leaves its loop. Joining before closing listener_ keeps serve from
    // touching a closed socket.
    stop_ = true;
    // Wake the accept call with one last connection.
    SocketHandle s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port_));
    connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    CLOSE_SOCKET(s);
    thread_.join();
    CLOSE_SOCKET(listener_);
#ifdef _WIN32
    WSACleanup();
#endif
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  // Answers path with a from now on (for answers that name the port).
  void setAnswer(const std::string& path, Answer a) {
    // serve reads routes_ on its own thread under this same lock.
    std::lock_guard<std::mutex> hold(routesLock_);
    routes_[path] = std::move(a);
  }
  std::set<std::string> agents() const { return agents_; }

 private:
  void serve() {
    while (!stop_) {
      SocketHandle c = accept(listener_, nullptr, nullptr);
      if (c == INVALID_SOCKET) continue;
      if (stop_) {
        CLOSE_SOCKET(c);
        break;
      }
      std::string request;
      char buf[2048];
      // Reads only up to the blank line that ends the headers; any request body is ignored. A
      // closed or failed connection ends the read early.
      while (request.find("\r\n\r\n") == std::string::npos) {
        int n = int(recv(c, buf, sizeof buf, 0));
        if (n <= 0) break;
        request.append(buf, size_t(n));
      }
      // The path is the text between the first two spaces: "GET /a.pdf HTTP/1.1" gives "/a.pdf".
      // With no space at all the path is "", which finds no route unless "" was given one.
      size_t sp1 = request.find(' ');
      size_t sp2 = request.find(' ', sp1 + 1);
      std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t ua = request.find("User-Agent: ");
      // 12 is the length of "User-Agent: ".
      if (ua != std::string::npos) agents_.insert(request.substr(ua + 12, request.find("\r\n", ua) - ua - 12));
      Answer a{"404 Not Found", "", "no such thing"};
      {
        std::lock_guard<std::mutex> hold(routesLock_);
        auto it = routes_.find(path);
        // The answer is copied under the lock and sent after it is released.
        if (it != routes_.end()) a = it->second;
      }
      std::string response = "HTTP/1.0 " + a.status + "\r\n" + a.headers;
      if (a.headers.find("Content-Length") == std::string::npos)
        response += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
      response += "\r\n" + a.body;
      size_t off = 0;
      // send may write only part of the buffer, so this loops until all is sent or send fails.
      while (off < response.size()) {
        int n = int(send(c, response.data() + off, int(response.size() - off), 0));
        if (n <= 0) break;
        off += size_t(n);
      }
      CLOSE_SOCKET(c);
    }
  }

  std::map<std::string, Answer> routes_;
  std::mutex routesLock_;
  SocketHandle listener_;
  int port_ = 0;
  std::thread thread_;
  // Atomic because the destructor writes it from another thread while serve reads it.
  std::atomic<bool> stop_{false};
  std::set<std::string> agents_;
};

}  // namespace pgtest
