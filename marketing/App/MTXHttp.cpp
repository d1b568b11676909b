// HTTP transfers over the transfer library's multi interface.
#include "App/MTXHttp.h"

#include <curl/curl.h>

#include "App/MTXPlatform.h"

namespace mtx {

namespace {

// The static's initialiser runs once per process, so only the first start() sets libcurl up and
// later ones pass straight through.
void globalInit() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

}  // namespace

HttpTransfer::~HttpTransfer() { cancel(); }

// libcurl may call this many times for one reply. The limit is tested before the append, so m_body
// never grows past m_maxBytes: with a limit of 1000 and 900 bytes held, 100 more are taken and 101
// end the transfer.
size_t HttpTransfer::onData(char* data, size_t size, size_t count, void* self) {
  HttpTransfer* t = static_cast<HttpTransfer*>(self);
  const size_t n = size * count;
  if (t->m_body.size() + n > t->m_maxBytes) {
    t->m_tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  t->m_body.append(data, n);
  return n;
}

bool HttpTransfer::start(const std::string& url, const std::string* body, const char* contentType,
                         long timeoutSeconds, size_t maxBytes) {
  // A transfer still running is dropped first, even when the new address is then refused.
  cancel();
  if (!isWebAddress(url)) return false;
  globalInit();
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  if (!multi || !easy) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    return false;
  }
  m_body.clear();
  m_tooLarge = false;
  m_maxBytes = maxBytes;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_slist* headers = nullptr;
  if (body) {
    // libcurl keeps only the pointer given as CURLOPT_POSTFIELDS, so the body is copied into a
    // member that outlives this call.
    m_post = *body;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_post.c_str());
    // The explicit size lets a body with zero bytes in it go out whole.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_post.size()));
    if (contentType) {
      const std::string header = std::string("Content-Type: ") + contentType;
      headers = curl_slist_append(headers, header.c_str());
    }
    // An empty Expect header stops libcurl from announcing a larger POST and waiting for the
    // server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  }
  // The members do not own the handles yet, so this path frees them by hand.
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    return false;
  }
  // From here active() is true and cancel() owns the release of all three.
  m_multi = multi;
  m_easy = easy;
  m_headers = headers;
  return true;
}

bool HttpTransfer::poll(Result& out) {
  if (!m_easy) return false;
  CURLM* multi = static_cast<CURLM*>(m_multi);
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  CURLMsg* msg = nullptr;
  while ((msg = curl_multi_info_read(multi, &left))) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    out = Result();
    if (msg->data.result == CURLE_OK) {
      out.completed = true;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.status);
      char* type = nullptr;
      // The type text belongs to the easy handle, so it is copied before cancel() frees that
      // handle.
      if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) out.contentType = type;
      out.body = std::move(m_body);
    } else {
      // A refusal by onData reaches libcurl as a plain write error; m_tooLarge picks the clearer
      // reason.
      out.error = m_tooLarge ? "the reply is larger than allowed" : curl_easy_strerror(msg->data.result);
    }
    // This frees the handles and msg with them, and clears m_body, so the result must be complete
    // by now.
    cancel();
    return true;
  }
  return false;
}

// The easy handle leaves the multi handle before either is cleaned up, and the header list goes
// after the transfer that used it. The pointers end null, so a repeated call does nothing more.
void HttpTransfer::cancel() {
  if (m_easy) {
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), static_cast<CURL*>(m_easy));
    curl_easy_cleanup(static_cast<CURL*>(m_easy));
  }
  if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
  if (m_headers) curl_slist_free_all(static_cast<curl_slist*>(m_headers));
  m_easy = m_multi = m_headers = nullptr;
  m_body.clear();
}

}  // namespace mtx
