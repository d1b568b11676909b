// One HTTP transfer at a time over the transfer library's multi interface:
// started without waiting, advanced by poll() from the client's tick, so a
// frame never waits on the network.
#pragma once

#include <cstddef>
#include <string>

namespace mtx {

class HttpTransfer {
public:
  struct Result {
    bool completed = false;   // a response arrived (any status)
    long status = 0;          // the HTTP status of the response
    std::string body;
    std::string contentType;
    std::string error;        // why it failed, when it did not complete
  };

  HttpTransfer() = default;
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Starts a GET, or a POST of `body` when it is given. Only http and https
  // addresses are accepted. False (nothing started) when it cannot start.
  bool start(const std::string& url, const std::string* body, const char* contentType, long timeoutSeconds,
             size_t maxBytes);
  bool active() const { return m_easy != nullptr; }
  // Advances the transfer; true once it ended, with its result.
  bool poll(Result& out);
  void cancel();

private:
  static size_t onData(char* data, size_t size, size_t count, void* self);
  void* m_multi = nullptr;
  void* m_easy = nullptr;
  void* m_headers = nullptr;
  std::string m_post;
  std::string m_body;
  size_t m_maxBytes = 0;
  bool m_tooLarge = false;
};

}  // namespace mtx
