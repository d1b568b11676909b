// The request object: one service request in flight, advanced by the
// client's tick; its end reaches the reply or the failure handler.
#pragma once

#include <string>

#include "App/MTXHttp.h"

namespace mtx {

class Network {
public:
  // Start a GET or a POST of a JSON body; false when it cannot start.
  bool urlRequest(const std::string& address);
  bool urlPostRequest(const std::string& address, const std::string& body);
  // Advances the request; on its end runs the reply or the failure handler.
  void poll();
  bool active() const { return m_transfer.active(); }
  void cancelRequest() { m_transfer.cancel(); }

  int startingByteIdx = 0, endingByteIdx = 0;
  bool resumingDownload = false;
  int noofAttempts = 0;
  std::string lastRequestURL;
  std::string returnContentType;

  // The largest reply body taken; a longer one is a failure.
  static constexpr size_t kMaxReply = 1 << 20;

private:
  bool started();
  HttpTransfer m_transfer;
};

}  // namespace mtx
