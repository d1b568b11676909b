// The marketing tests' local HTTP server.
#include "marketing/MTXTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

// Binds a loopback socket and then answers connections one at a time on a background thread, until
// a count, a time limit or the destructor ends the loop. serve() polls and accepts; handle() reads
// one request, stores it and then sends, holds or drops what the handler chose. The stored
// requests are shared with the calling threads under m_lock, while two atomic flags carry stop and
// release across. The thread starts last in the constructor, because serve() needs the listening
// socket.
MTXTestServer::MTXTestServer(Handler handler, int maxRequests, int maxSeconds)
    : m_handler(std::move(handler)), m_maxRequests(maxRequests), m_maxSeconds(maxSeconds) {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so test runs do not collide; getsockname reads the
  // choice back for address().
  a.sin_port = 0;
  ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  ::listen(m_listen, 8);
  m_thread = std::thread([this] { serve(); });
}

MTXTestServer::~MTXTestServer() {
  // The flag must be set before the join, since the loops in serve() and handle() end on it. The
  // socket is closed after the join because serve() polls it until then.
  m_stop = true;
  m_release = true;
  m_thread.join();
  ::close(m_listen);
}

std::string MTXTestServer::address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<MTXTestServer::Request> MTXTestServer::requests() {
  std::lock_guard<std::mutex> l(m_lock);
  // The copy is made under the lock, so the caller can read it while the thread appends more.
  return m_requests;
}

size_t MTXTestServer::requestCount() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_requests.size();
}

void MTXTestServer::release() { m_release = true; }

void MTXTestServer::serve() {
  const auto start = std::chrono::steady_clock::now();
  int served = 0;
  while (!m_stop && served < m_maxRequests &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(m_maxSeconds)) {
    pollfd p{m_listen, POLLIN, 0};
    // The short timeout brings the loop back to its stop and time checks even when nobody
    // connects.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
    // Counts accepted connections, including those that were dropped or sent no full request.
    ++served;
  }
}

void MTXTestServer::handle(int fd) {
  std::string data;
  char buf[4096];
  size_t headerEnd = std::string::npos;
  size_t length = 0;
  const auto start = std::chrono::steady_clock::now();
  while (!m_stop && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    data.append(buf, static_cast<size_t>(n));
    if (headerEnd == std::string::npos) {
      headerEnd = data.find("\r\n\r\n");
      if (headerEnd != std::string::npos) {
        const char* cl = strcasestr(data.c_str(), "Content-Length:");
        // 15 is the length of "Content-Length:". A match past the header end is body text and is
        // ignored.
        if (cl && cl < data.c_str() + headerEnd) length = std::strtoul(cl + 15, nullptr, 10);
      }
    }
    // The 4 is the blank line "\r\n\r\n": headers ending at 60 with a length of 10 need 74 bytes.
    if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) break;
  }
  if (headerEnd == std::string::npos) return;
  Request r;
  // For "POST /x HTTP/1.1" the spaces are at 4 and 7, giving "POST" and "/x".
  const size_t sp1 = data.find(' '), sp2 = data.find(' ', sp1 + 1);
  r.method = data.substr(0, sp1);
  r.target = data.substr(sp1 + 1, sp2 - sp1 - 1);
  r.body = data.substr(headerEnd + 4, length);
  {
    std::lock_guard<std::mutex> l(m_lock);
    // Stored before the handler runs, so held and dropped requests are counted too.
    m_requests.push_back(r);
  }
  Reply reply = m_handler(r);
  if (reply.drop) return;
  if (reply.hold) {
    m_release = false;
    while (!m_release && !m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return;
  }
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: application/json\r\n" +
                    "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                    reply.body;
  size_t sent = 0;
  while (sent < out.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
}
