// The request object: one service request in flight, advanced by the
// client's tick. A reply's body is parsed once, on a worker thread, so a
// large reply never holds the frame; the next tick after the parse ends
// runs the reply or the failure handler.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <thread>

#include "App/MTXHttp.h"

namespace mtx {

class Network {
public:
  Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;
  ~Network() { cancelRequest(); }

  // Start a GET or a POST of a JSON body; false when it cannot start.
  bool urlRequest(const std::string& address);
  bool urlPostRequest(const std::string& address, const std::string& body);
  // Advances the request; on its end runs the reply or the failure handler.
  // Never waits for the network or for the parse.
  void poll();
  // Whether a transfer or the parse of its reply is under way.
  bool active() const { return m_transfer.active() || m_parser.joinable(); }
  // Drops the request; a parse under way is waited for and its result dropped.
  void cancelRequest();

  int startingByteIdx = 0, endingByteIdx = 0;
  bool resumingDownload = false;
  int noofAttempts = 0;
  std::string lastRequestURL;
  std::string returnContentType;

  // The largest reply body taken; a longer one is a failure.
  static constexpr size_t kMaxReply = 1 << 20;

private:
  bool started();
  void startParse(std::string body);
  void finishParse();
  HttpTransfer m_transfer;
  // The parse of the last reply: the worker writes m_reply and m_parseError,
  // then sets m_parsed; the main thread reads them only after that.
  std::thread m_parser;
  std::atomic<bool> m_parsed{false};
  bool m_replyOk = false;
  nlohmann::json m_reply;
  std::string m_parseError;
  // The reply last handled, kept until the next parse's worker releases it.
  nlohmann::json m_done;
};

}  // namespace mtx
