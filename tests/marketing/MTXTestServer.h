// A small HTTP server on 127.0.0.1 for the marketing client's tests: it
// answers each request through a handler, keeps what it received, and stops
// by itself after a bounded number of requests or seconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MTXTestServer {
public:
  struct Request {
    std::string method, target, body;
  };
  struct Reply {
    int status = 200;
    std::string body = "{\"resultCode\":0}";
    bool hold = false;  // keep the connection open without answering until release()
    bool drop = false;  // close the connection without answering
  };
  using Handler = std::function<Reply(const Request&)>;

  explicit MTXTestServer(Handler handler, int maxRequests = 64, int maxSeconds = 60);
  ~MTXTestServer();

  // "http://127.0.0.1:PORT".
  std::string address() const;
  std::vector<Request> requests();
  size_t requestCount();
  // Ends every held connection without a reply.
  void release();

private:
  void serve();
  void handle(int fd);
  Handler m_handler;
  int m_maxRequests, m_maxSeconds;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_release{false};
  std::mutex m_lock;
  std::vector<Request> m_requests;
  std::thread m_thread;
};
