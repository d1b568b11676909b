// The network file: one HTTP/1.1 GET over a plain TCP connection, redirects,
// Basic credentials, chunked bodies and ICY metadata turned into tags, served
// as a forward-only byte stream.
#pragma once

#include "audx_file.h"
#include "audx_metadata.h"

namespace AUDX {

class NetFile : public File {
 public:
  // Most redirects followed before AUDX_ERR_HTTP.
  static constexpr int kMaxRedirects = 16;
  // Lines of the status and the headers, without their zero.
  static constexpr unsigned int kMaxLine = 8191;
  // The metadata buffer: 255 x 16 bytes of text and a zero.
  static constexpr unsigned int kMetadataBuffer = 4081;
  // Largest metadata interval taken as given; larger ones are capped.
  static constexpr unsigned int kMaxMetadataInterval = 1u << 24;
  static constexpr unsigned int kMaxHost = 255;
  static constexpr unsigned int kMaxPath = 255;
  static constexpr unsigned int kMaxAuth = 4096;

  NetFile();
  ~NetFile() override;

  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker) override;
  AUDX_RESULT getMetadata(Metadata** metadata) override;
  AUDX_RESULT reallyOpen(const char* name, unsigned int* size) override;
  AUDX_RESULT reallyClose() override;
  AUDX_RESULT reallyRead(void* buffer, unsigned int count, unsigned int* got) override;
  AUDX_RESULT reallySeek(unsigned int position) override;
  AUDX_RESULT reallyCancel() override;

  // Splits a URL ("http://", "https://" or "mms://", also with two
  // backslashes) into host, port (80 by default), path ("/" by default) and
  // the Base64 form of its user information.
  static AUDX_RESULT parseUrl(const char* url, char* host, unsigned int hostLength, char* auth,
                              unsigned int authLength, unsigned short* port, char* path, unsigned int pathLength,
                              bool* isMms);
  AUDX_RESULT openAsHTTP(const char* url, char* host, char* path, char* auth, unsigned short port,
                         unsigned int* size);
  static AUDX_RESULT shutDown();

  // The pieces of a reply, applied one at a time (also fed from bytes by the
  // fuzzing harness). A header line; a bad Content-Length or interval is
  // AUDX_ERR_HTTP.
  AUDX_RESULT applyHeaderLine(const char* line, unsigned int* size);
  // The text of one ICY metadata block (zero-terminated) into tags.
  AUDX_RESULT applyMetadataBlock(const char* text);
  // A chunk-size line; AUDX_ERR_HTTP when it does not parse.
  static AUDX_RESULT parseChunkLine(const char* line, unsigned int* size);

  int httpStatus() const { return mHttpStatus; }
  int serverKind() const { return mServerKind; }
  unsigned int metadataInterval() const { return mMetaInterval; }
  bool chunked() const { return mChunked; }

 private:
  AUDX_RESULT _readMetadataBlock(bool parse);
  AUDX_RESULT _socketRead(void* buffer, unsigned int count, unsigned int* got);
  // Bytes of the body: in a chunked body through the chunk decoder (at most
  // to the end of the current chunk, the next chunk's size line read first).
  AUDX_RESULT _bodyRead(void* buffer, unsigned int count, unsigned int* got);
  // Exactly `count` bytes of the body, across chunks; the read's result (or
  // AUDX_ERR_NET_SOCKET_ERROR) when the body ends first.
  AUDX_RESULT _bodyReadExact(void* buffer, unsigned int count);
  void _closeSocket();

  std::atomic<int> mSocket{-1};
  int mServerKind = -1;
  unsigned int mBodyRead = 0;
  int mHttpStatus = 0;
  unsigned int mMetaInterval = 0;
  unsigned int mMetaCountdown = 0;
  char* mMetaBuffer = nullptr;
  int mContentKind = 0;
  Metadata mTags;
  bool mChunked = false;
  unsigned int mChunkRemaining = 0;
};

// Splits a status line in place: the version index (0 "HTTP/1.0", 1
// "HTTP/1.1", 2 "ICY") and the status code.
AUDX_RESULT AUDX_Net_ParseHTTPStatus(char* line, unsigned int length, int* version, int* status);
// Base64 of a zero-terminated input with its zero; AUDX_ERR_INVALID_PARAM when
// the output would not fit.
AUDX_RESULT AUDX_Net_EncodeBase64(const char* input, char* output, unsigned int outputLength);

// Proxy settings: a host name (null: no proxy), its port and its Base64
// credentials. Nothing in this program sets them.
extern const char* AUDX_Net_ProxyHostname;
extern unsigned short AUDX_Net_ProxyPort;
extern const char* AUDX_Net_ProxyAuth;

}  // namespace AUDX
