// The network file's client: URL, request, status and headers, redirects,
// chunked bodies and ICY metadata.
#include "audx_netfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audx_memory.h"
#include "audx_os.h"
#include "audx_string.h"

namespace AUDX {

// Opens an HTTP or ICY stream and delivers its body as a forward-only file. reallyOpen checks the
// URL and hands the pieces to openAsHTTP, which connects, follows redirects and feeds the response
// headers to applyHeaderLine; these set the server kind, chunking and metadata interval that later
// reads depend on. Body bytes then pass through layers: _socketRead takes raw bytes, _bodyRead
// removes the chunk framing, and reallyRead takes out the metadata blocks and turns them into
// tags. reallySeek uses the same layers to discard data, so mChunkRemaining, mMetaCountdown and
// mBodyRead must stay in step with what has left the socket.
const char* AUDX_Net_ProxyHostname = nullptr;
unsigned short AUDX_Net_ProxyPort = 0;
// Copied into the request header unchanged, so it must already be Base64 text, unlike credentials
// in a URL, which parseUrl encodes.
const char* AUDX_Net_ProxyAuth = nullptr;

namespace {

// The index of the match is what AUDX_Net_ParseHTTPStatus reports as the version, so the order
// matters.
const char* const kNetVersions[3] = {"HTTP/1.0", "HTTP/1.1", "ICY"};

// Header prefixes that become tags, with the server kind they reveal.
struct NetHeaderTag {
  const char* prefix;
  AUDX_TAGTYPE type;
  int serverKind;
};
// Each prefix must end in ":" or ": ", because applyHeaderLine cuts exactly that ending off to get
// the tag name. The space in the "ice-" entries is part of the match.
const NetHeaderTag kNetHeaderTags[] = {
    {"icy-br:", AUDX_TAGTYPE_SHOUTCAST, 2},          {"icy-pub:", AUDX_TAGTYPE_SHOUTCAST, 2},
    {"icy-notice1:", AUDX_TAGTYPE_SHOUTCAST, 2},     {"icy-notice2:", AUDX_TAGTYPE_SHOUTCAST, 2},
    {"icy-name:", AUDX_TAGTYPE_SHOUTCAST, 2},        {"icy-genre:", AUDX_TAGTYPE_SHOUTCAST, 2},
    {"icy-url:", AUDX_TAGTYPE_SHOUTCAST, 2},         {"icy-irc:", AUDX_TAGTYPE_SHOUTCAST, 2},
    {"icy-icq:", AUDX_TAGTYPE_SHOUTCAST, 2},         {"icy-aim:", AUDX_TAGTYPE_SHOUTCAST, 2},
    {"ice-bitrate: ", AUDX_TAGTYPE_ICECAST, 3},      {"ice-description: ", AUDX_TAGTYPE_ICECAST, 3},
    {"ice-public: ", AUDX_TAGTYPE_ICECAST, 3},       {"ice-name: ", AUDX_TAGTYPE_ICECAST, 3},
    {"ice-genre: ", AUDX_TAGTYPE_ICECAST, 3},        {"ice-url: ", AUDX_TAGTYPE_ICECAST, 3},
    {"ice-irc: ", AUDX_TAGTYPE_ICECAST, 3},          {"ice-icq: ", AUDX_TAGTYPE_ICECAST, 3},
    {"ice-aim: ", AUDX_TAGTYPE_ICECAST, 3},          {"ice-audio-info: ", AUDX_TAGTYPE_ICECAST, 3},
    {"ice-private: ", AUDX_TAGTYPE_ICECAST, 3},
};

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Length of the scheme with its "://" (or ":\\"), 0 when it is none of ours.
unsigned int netSchemeLength(const char* url, const char* scheme) {
  int n = AUDX_strlen(scheme);
  if (AUDX_strnicmp(url, scheme, n) != 0 || url[n] != ':') return 0;
  if ((url[n + 1] == '/' && url[n + 2] == '/') || (url[n + 1] == '\\' && url[n + 2] == '\\'))
    return static_cast<unsigned int>(n + 3);
  return 0;
}

// A decimal number of a header: false when it is missing or negative.
bool parseHeaderNumber(const char* value, unsigned long long* out) {
  while (*value == ' ' || *value == '\t') ++value;
  if (*value < '0' || *value > '9') return false;
  unsigned long long v = 0;
  for (; *value >= '0' && *value <= '9'; ++value) {
    // The clamp below runs after each digit, so v is at most 2^32 before it is multiplied and the
    // 64-bit product cannot wrap, however many digits arrive.
    v = v * 10 + static_cast<unsigned int>(*value - '0');
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull + 1;  // saturates: larger than any 32-bit size
  }
  *out = v;
  return true;
}

const char* skipWhite(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n') ++s;
  return s;
}

}  // namespace

// Splits the line in place, turning the spaces around the code into terminators: "HTTP/1.1 200 OK"
// gives version 1 and status 200. The length is the size of the buffer rather than of the text,
// since the scan must meet a terminator before reaching it when no reason phrase follows the code.
AUDX_RESULT AUDX_Net_ParseHTTPStatus(char* line, unsigned int length, int* version, int* status) {
  if (!line || !version || !status) return AUDX_ERR_INVALID_PARAM;
  unsigned int i = 0;
  while (i < length && line[i] != ' ' && line[i] != 0) ++i;
  if (i >= length) return AUDX_ERR_INVALID_PARAM;
  // Remembered before the space is overwritten. If the line ended here, nothing after position i
  // would belong to it, and the search for the code must not start.
  bool more = line[i] == ' ';
  line[i] = 0;
  int found = -1;
  for (int v = 0; v < 3; ++v)
    if (std::strcmp(line, kNetVersions[v]) == 0) found = v;
  if (found < 0 || !more) return AUDX_ERR_INVALID_PARAM;
  unsigned int j = i + 1;
  while (j < length && line[j] != ' ' && line[j] != 0) ++j;
  if (j >= length) return AUDX_ERR_INVALID_PARAM;
  line[j] = 0;
  const char* code = line + i + 1;
  if (*code < '0' || *code > '9') return AUDX_ERR_INVALID_PARAM;
  *version = found;
  *status = std::atoi(code);
  return AUDX_OK;
}

// Turns each group of three bytes into four characters and pads the last group with '='. "a:b" is
// 0x613A62, which splits into 24, 19, 41 and 34 and gives "YTpi".
AUDX_RESULT AUDX_Net_EncodeBase64(const char* input, char* output, unsigned int outputLength) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (!input || !output) return AUDX_ERR_INVALID_PARAM;
  unsigned long long n = std::strlen(input);
  // Rounds up to whole groups and adds the terminator: 4 input bytes need 6 / 3 * 4 + 1 = 9.
  // Checked before anything is written, so a failure leaves the output untouched.
  if ((n + 2) / 3 * 4 + 1 > outputLength) return AUDX_ERR_INVALID_PARAM;
  // Read as unsigned, or a byte above 127 would be sign-extended and spoil the bits of its
  // neighbours in b.
  const unsigned char* in = reinterpret_cast<const unsigned char*>(input);
  char* out = output;
  for (unsigned long long i = 0; i < n; i += 3) {
    unsigned int b = static_cast<unsigned int>(in[i]) << 16;
    if (i + 1 < n) b |= static_cast<unsigned int>(in[i + 1]) << 8;
    if (i + 2 < n) b |= in[i + 2];
    *out++ = kAlphabet[(b >> 18) & 63];
    *out++ = kAlphabet[(b >> 12) & 63];
    *out++ = i + 1 < n ? kAlphabet[(b >> 6) & 63] : '=';
    *out++ = i + 2 < n ? kAlphabet[b & 63] : '=';
  }
  *out = 0;
  return AUDX_OK;
}

// ---------------------------------------------------------------------------

NetFile::NetFile() { clearFlags(FLAG_CANSEEK); }

NetFile::~NetFile() {
  mTags.clear();
  // reallyClose sets the pointer to null after freeing it, so a file that was closed first is not
  // freed twice.
  if (mMetaBuffer) AUDX_Memory_Free(mMetaBuffer);
}

AUDX_RESULT NetFile::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 8, sizeof(NetFile));
  if (mMetaBuffer) MemoryTracker::add(tracker, 8, kMetadataBuffer);
  return File::getMemoryUsedImpl(tracker);
}

// The caller gets a pointer to a member: it stays owned by this object and is valid only as long
// as the object lives.
AUDX_RESULT NetFile::getMetadata(Metadata** metadata) {
  if (!metadata) return AUDX_ERR_INVALID_PARAM;
  *metadata = &mTags;
  return AUDX_OK;
}

AUDX_RESULT NetFile::shutDown() { return AUDX_OS_Net_Shutdown(); }

AUDX_RESULT NetFile::parseUrl(const char* url, char* host, unsigned int hostLength, char* auth,
                              unsigned int authLength, unsigned short* port, char* path, unsigned int pathLength,
                              bool* isMms) {
  if (isMms) *isMms = false;
  if (!url || !host || !port || !path || hostLength == 0 || pathLength == 0) return AUDX_ERR_INVALID_PARAM;
  unsigned int skip = netSchemeLength(url, "http");
  if (!skip) skip = netSchemeLength(url, "https");
  // An mms URL is split like the others and merely reported through isMms; reallyOpen then answers
  // that it is unsupported.
  if (!skip && (skip = netSchemeLength(url, "mms")) != 0 && isMms) *isMms = true;
  if (!skip) return AUDX_ERR_INVALID_PARAM;
  const char* s = url + skip;
  const char* slash = std::strchr(s, '/');
  // Credentials are looked for only before the first slash, so an '@' in the path is left alone.
  // The last '@' found wins, which lets a password contain one.
  const char* authorityEnd = slash ? slash : s + std::strlen(s);
  const char* userEnd = nullptr;
  for (const char* p = s; p < authorityEnd; ++p)
    if (*p == '@') userEnd = p;
  char user[512] = {};
  if (userEnd) {
    unsigned int n = static_cast<unsigned int>(userEnd - s);
    if (n >= sizeof user) return AUDX_ERR_INVALID_PARAM;
    std::memcpy(user, s, n);
    s = userEnd + 1;
  }
  // Measures the whole rest of the URL, not just the host, so h is below hostLength and the copy
  // below fits with its terminator.
  if (std::strlen(s) >= hostLength) return AUDX_ERR_INVALID_PARAM;
  unsigned int h = 0;
  while (s[h] && s[h] != ':' && s[h] != '/') ++h;
  std::memcpy(host, s, h);
  host[h] = 0;
  s += h;
  *port = 80;
  if (*s == ':') {
    ++s;
    // One byte larger than the digit limit, so the zeroed array stays terminated for atoi. A colon
    // without digits yields port 0, which the redirect code takes as "keep the present port".
    char digits[257] = {};
    unsigned int d = 0;
    while (d < 256 && s[d] >= '0' && s[d] <= '9') {
      digits[d] = s[d];
      ++d;
    }
    s += d;
    *port = static_cast<unsigned short>(std::atoi(digits));
  }
  if (*s == 0 || *s == ' ' || *s == '\t' || *s == '\n') {
    if (pathLength < 2) return AUDX_ERR_INVALID_PARAM;
    AUDX_strcpy(path, "/");
  } else {
    unsigned int n = static_cast<unsigned int>(std::strlen(s));
    if (n >= pathLength) return AUDX_ERR_INVALID_PARAM;
    // Copies the terminator too. Trailing blanks are then trimmed, as they would otherwise end up
    // inside the request line.
    std::memcpy(path, s, n + 1);
    while (n > 0 && (path[n - 1] == ' ' || path[n - 1] == '\t' || path[n - 1] == '\n')) path[--n] = 0;
  }
  // A caller passing no auth buffer, as the redirect code does, drops any credentials in the URL.
  // Without credentials the buffer is emptied, which openAsHTTP reads as "send no Authorization
  // header".
  if (userEnd && auth) return AUDX_Net_EncodeBase64(user, auth, authLength);
  if (auth && authLength) auth[0] = 0;
  return AUDX_OK;
}

AUDX_RESULT NetFile::reallyOpen(const char* name, unsigned int* size) {
  AUDX_OS_Net_Init();
  // Set first, so that a response without a Content-Length leaves the size unknown.
  if (size) *size = kLengthUnknown;
  if (!name) return AUDX_ERR_NET_URL;
  char* url = static_cast<char*>(AUDX_Memory_Calloc(4096));
  char* auth = static_cast<char*>(AUDX_Memory_Calloc(kMaxAuth + 1));
  if (!url || !auth) {
    if (url) AUDX_Memory_Free(url);
    if (auth) AUDX_Memory_Free(auth);
    return AUDX_ERR_MEMORY;
  }
  if (flags() & FLAG_UNICODE) {
    const short* w = reinterpret_cast<const short*>(name);
    int n = AUDX_strlenW(w);
    // At most 127 two-byte characters are taken, 254 bytes. The rest of the zeroed buffer
    // terminates the text, which is then converted in place.
    if (n > 127) n = 127;
    std::memcpy(url, w, static_cast<size_t>(n) * 2);
    AUDX_wtoa(reinterpret_cast<short*>(url));
  } else {
    AUDX_strncpy(url, name, 256);
  }
  // Writable buffers of full size, because openAsHTTP overwrites host and path when it follows a
  // redirect.
  char host[kMaxHost + 1] = {};
  char path[kMaxPath + 1] = {};
  unsigned short port = 80;
  bool mms = false;
  AUDX_RESULT r;
  // No secure transport exists: a secure URL is refused rather than fetched,
  // credentials and all, in plain text.
  if (netSchemeLength(url, "https"))
    r = AUDX_ERR_NET_URL;
  else
    r = parseUrl(url, host, kMaxHost + 1, auth, kMaxAuth + 1, &port, path, kMaxPath + 1, &mms);
  if (r == AUDX_OK && mms) r = AUDX_ERR_UNSUPPORTED;
  if (r == AUDX_OK) r = openAsHTTP(url, host, path, auth, port, size);
  AUDX_Memory_Free(url);
  AUDX_Memory_Free(auth);
  // Releases whatever a failed open left behind; reallyClose copes with a socket or buffer that
  // was never set.
  if (r != AUDX_OK) reallyClose();
  return r;
}

// Each pass of the loop makes one connection and one request. A 200 leaves it with r still AUDX_OK
// and the socket standing at the first header line; a redirect or a first 403 goes round again;
// the rest ends in an error. Inside the loop failures use break rather than return, so that the
// line buffer is freed and the socket closed in one place below.
AUDX_RESULT NetFile::openAsHTTP(const char* url, char* host, char* path, char* auth, unsigned short port,
                                unsigned int* size) {
  char* line = static_cast<char*>(AUDX_Memory_Alloc(kMaxLine + 1));
  if (!line) return AUDX_ERR_MEMORY;
  int redirects = 0;
  bool retried403 = false;
  AUDX_RESULT r = AUDX_OK;
  for (;;) {
    int sock = -1;
    const char* proxy = AUDX_Net_ProxyHostname;
    r = AUDX_OS_Net_Connect(proxy ? proxy : host, proxy ? AUDX_Net_ProxyPort : port, &sock);
    if (r != AUDX_OK) break;
    // Stored before the request is written, so reallyCancel can reach the connection while the
    // write or a read is blocked.
    mSocket = sock;
    char request[kMaxAuth + 1024];
    // A proxy needs the full URL to know where to go, while a direct server gets only the path.
    // The Icy-MetaData line asks the server to mix titles into the stream.
    int n = std::snprintf(request, sizeof request, "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\nIcy-MetaData:1\r\n",
                          proxy ? url : path, host, retried403 ? "Winamp" : "AUDXEx/4.28.09");
    if (AUDX_Net_ProxyAuth)
      n += std::snprintf(request + n, sizeof request - n, "Proxy-Authorization: Basic %s\r\n", AUDX_Net_ProxyAuth);
    if (auth && auth[0]) n += std::snprintf(request + n, sizeof request - n, "Authorization: Basic %s\r\n", auth);
    n += std::snprintf(request + n, sizeof request - n, "Connection: close\r\n\r\n");
    if (n >= static_cast<int>(sizeof request)) {
      r = AUDX_ERR_NET_URL;
      break;
    }
    unsigned int written = 0;
    if ((r = AUDX_OS_Net_Write(sock, request, static_cast<unsigned int>(n), &written)) != AUDX_OK) break;
    if ((r = AUDX_OS_Net_ReadLine(sock, line, kMaxLine + 1)) != AUDX_OK) break;
    int version = 0;
    if ((r = AUDX_Net_ParseHTTPStatus(line, kMaxLine + 1, &version, &mHttpStatus)) != AUDX_OK) {
      r = AUDX_ERR_HTTP;
      break;
    }
    int status = mHttpStatus;
    if (status == 200) break;
    if (status == 301 || status == 302 || status == 303 || status == 305 || status == 307) {
      if (redirects >= kMaxRedirects) {
        r = AUDX_ERR_HTTP;
        break;
      }
      bool found = false;
      // Stops at the empty line that ends the headers, so a missing Location does not make the
      // search run on into the body.
      while (AUDX_OS_Net_ReadLine(sock, line, kMaxLine + 1) == AUDX_OK && line[0]) {
        if (startsWith(line, "Location: ")) {
          found = true;
          break;
        }
      }
      if (!found) {
        r = AUDX_ERR_HTTP;
        break;
      }
      const char* location = line + 10;
      if (netSchemeLength(location, "https")) {
        r = AUDX_ERR_NET_URL;
        break;
      }
      char next[kMaxLine + 16];
      if (netSchemeLength(location, "http"))
        AUDX_strncpy(next, location, kMaxLine + 1);
      else
        std::snprintf(next, sizeof next, "http://%s", location);
      next[sizeof next - 1] = 0;
      char newHost[kMaxHost + 1] = {};
      char newPath[kMaxPath + 1] = {};
      unsigned short newPort = 0;
      if (parseUrl(next, newHost, kMaxHost + 1, nullptr, 0, &newPort, newPath, kMaxPath + 1, nullptr) == AUDX_OK) {
        // A location without a host keeps the host and its port; credentials
        // go only to the host they were given for.
        if (newHost[0]) {
          // Has to run before host is overwritten. The credentials stay erased for all later hops,
          // even if one leads back to the first host.
          if (AUDX_stricmp(newHost, host) != 0 && auth) auth[0] = 0;
          AUDX_strcpy(host, newHost);
          if (newPort) port = newPort;
        }
        if (newPath[0]) AUDX_strcpy(path, newPath);
      }
      // The next pass stores a new socket in mSocket, so the old one must be closed first or it
      // would be lost.
      _closeSocket();
      ++redirects;
      continue;
    }
    // One retry is made with a different User-Agent. The flag is not reset by redirects, so a
    // second 403 at any point falls through to the access error.
    if (status == 403 && !retried403) {
      retried403 = true;
      _closeSocket();
      continue;
    }
    if (status == 401 || status == 403)
      r = AUDX_ERR_HTTP_ACCESS;
    else if (status == 404)
      r = AUDX_ERR_FILE_NOTFOUND;
    else if (status == 407)
      r = AUDX_ERR_HTTP_PROXY_AUTH;
    else if (status == 408)
      r = AUDX_ERR_HTTP_TIMEOUT;
    else if (status >= 500 && status <= 505)
      r = AUDX_ERR_HTTP_SERVER_ERROR;
    else
      r = AUDX_ERR_HTTP;
    break;
  }
  if (r == AUDX_OK) {
    while (AUDX_OS_Net_ReadLine(mSocket, line, kMaxLine + 1) == AUDX_OK && line[0]) {
      if ((r = applyHeaderLine(line, size)) != AUDX_OK) break;
    }
  }
  AUDX_Memory_Free(line);
  if (r != AUDX_OK) {
    _closeSocket();
    return r;
  }
  // Kinds 1 and 3 do not settle the content by themselves, so the ending of the URL given at open
  // decides; with neither ending mContentKind keeps its value. Other servers are taken as kind 4,
  // the one for which reallyRead pulls metadata blocks out of the stream.
  if (mServerKind == 1 || mServerKind == 3) {
    int n = AUDX_strlen(url);
    if (n > 4 && AUDX_stricmp(url + n - 4, ".ogg") == 0) mContentKind = 3;
    if (n > 4 && AUDX_stricmp(url + n - 4, ".mp3") == 0) mContentKind = 4;
  } else {
    mContentKind = 4;
  }
  // The first block comes after a full interval of audio, hence the starting countdown. An
  // interval of 0 means no metadata and no buffer.
  if (mMetaInterval) {
    mMetaCountdown = mMetaInterval;
    mMetaBuffer = static_cast<char*>(AUDX_Memory_Calloc(kMetadataBuffer));
    if (!mMetaBuffer) {
      _closeSocket();
      return AUDX_ERR_MEMORY;
    }
  }
  return AUDX_OK;
}

// Handles one response header; a line it does not know is ignored and counts as success. A
// malformed length or interval makes the open fail.
AUDX_RESULT NetFile::applyHeaderLine(const char* line, unsigned int* size) {
  // The first recognised header settles the server kind: a Content-Length seen before an
  // "icy-name:" leaves it at 1.
  auto seen = [this](int kind) {
    if (mServerKind == -1) mServerKind = kind;
  };
  unsigned long long v = 0;
  if (startsWith(line, "Content-Length:")) {
    if (!parseHeaderNumber(line + 15, &v)) return AUDX_ERR_HTTP;
    // A length too large for the 32-bit size is reported as unknown instead of being cut down to a
    // wrong small number.
    if (size) *size = v >= kLengthUnknown ? kLengthUnknown : static_cast<unsigned int>(v);
    seen(1);
    return AUDX_OK;
  }
  if (startsWith(line, "Transfer-Encoding: chunked")) {
    mChunked = true;
    seen(1);
    return AUDX_OK;
  }
  if (startsWith(line, "icy-metaint:")) {
    if (!parseHeaderNumber(line + 12, &v)) return AUDX_ERR_HTTP;
    mMetaInterval = v > kMaxMetadataInterval ? kMaxMetadataInterval : static_cast<unsigned int>(v);
    seen(2);
    return AUDX_OK;
  }
  for (const NetHeaderTag& t : kNetHeaderTags) {
    if (!startsWith(line, t.prefix)) continue;
    char name[32] = {};
    unsigned int n = static_cast<unsigned int>(std::strlen(t.prefix));
    // Drops the colon and, if present, the space: "icy-name:" has 9 characters and "ice-name: "
    // has 10, and both keep 8. The zeroed name array supplies the terminator, so a new prefix must
    // leave at most 31 characters.
    unsigned int keep = t.prefix[n - 1] == ' ' ? n - 2 : n - 1;
    std::memcpy(name, t.prefix, keep);
    const char* value = skipWhite(line + n);
    seen(t.serverKind);
    return mTags.addTag(t.type, name, value, static_cast<unsigned int>(std::strlen(value)), AUDX_TAGDATATYPE_STRING,
                        false);
  }
  return AUDX_OK;
}

// Reads text such as "StreamTitle='A - B';StreamUrl='u';" and stores ARTIST "A", TITLE "B" and
// StreamUrl "u". The title is split in a copy, so the text stays whole for the second search.
AUDX_RESULT NetFile::applyMetadataBlock(const char* text) {
  // Copies what lies between the key and the next ';' or the end of the text, without the closing
  // quote. A value too long for the output is cut to fit, and an absent key returns false with the
  // output untouched.
  auto field = [](const char* text, const char* key, char* out, unsigned int outSize) {
    const char* s = std::strstr(text, key);
    if (!s) return false;
    s += std::strlen(key);
    const char* end = std::strchr(s, ';');
    unsigned int n = static_cast<unsigned int>(end ? end - s : std::strlen(s));
    if (n > 0 && s[n - 1] == '\'') --n;
    if (n >= outSize) n = outSize - 1;
    std::memcpy(out, s, n);
    out[n] = 0;
    return true;
  };
  char value[kMetadataBuffer];
  AUDX_RESULT r = AUDX_OK;
  if (field(text, "StreamTitle='", value, sizeof value)) {
    // Splits at the first separator, so "A - B - C" gives the title "B - C".
    char* dash = std::strstr(value, " - ");
    if (dash) {
      *dash = 0;
      const char* title = dash + 3;
      r = mTags.addTag(AUDX_TAGTYPE_SHOUTCAST, "ARTIST", value, static_cast<unsigned int>(std::strlen(value)),
                       AUDX_TAGDATATYPE_STRING, true);
      if (r == AUDX_OK)
        r = mTags.addTag(AUDX_TAGTYPE_SHOUTCAST, "TITLE", title, static_cast<unsigned int>(std::strlen(title)),
                         AUDX_TAGDATATYPE_STRING, true);
    } else {
      r = mTags.addTag(AUDX_TAGTYPE_SHOUTCAST, "ARTIST", value, static_cast<unsigned int>(std::strlen(value)),
                       AUDX_TAGDATATYPE_STRING, true);
    }
  }
  if (r == AUDX_OK && field(text, "StreamUrl='", value, sizeof value))
    r = mTags.addTag(AUDX_TAGTYPE_SHOUTCAST, "StreamUrl", value, static_cast<unsigned int>(std::strlen(value)),
                     AUDX_TAGDATATYPE_STRING, true);
  return r;
}

// Reads the hexadecimal size line of a chunk: "1A;x=1" gives 26. A line without digits is an
// error, not a size of 0, since 0 marks the end of the body.
AUDX_RESULT NetFile::parseChunkLine(const char* line, unsigned int* size) {
  const char* s = skipWhite(line);
  unsigned long long v = 0;
  int digits = 0;
  for (;; ++s, ++digits) {
    char c = *s;
    unsigned int d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned int>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned int>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned int>(c - 'A' + 10);
    else
      break;
    v = v * 16 + d;
    // Checked after each digit, so the 64-bit value cannot wrap and pass for a small chunk.
    if (v > 0xFFFFFFFFull) return AUDX_ERR_HTTP;
  }
  // After the digits only chunk extensions (";...") or blanks may follow.
  if (!digits || (*s && *s != ';' && *s != ' ' && *s != '\t')) return AUDX_ERR_HTTP;
  *size = static_cast<unsigned int>(v);
  return AUDX_OK;
}

void NetFile::_closeSocket() {
  // Taking the handle and marking it closed is one atomic step, so two callers cannot both close
  // the same socket.
  int sock = mSocket.exchange(-1);
  if (sock != -1) AUDX_OS_Net_Close(sock);
}

AUDX_RESULT NetFile::_socketRead(void* buffer, unsigned int count, unsigned int* got) {
  *got = 0;
  int sock = mSocket;
  if (sock == -1) return AUDX_ERR_FILE_EOF;
  return AUDX_OS_Net_Read(sock, buffer, count, got);
}

// Delivers body bytes without the chunk framing. It may return fewer than asked, and never crosses
// a chunk boundary in one call.
AUDX_RESULT NetFile::_bodyRead(void* buffer, unsigned int count, unsigned int* got) {
  *got = 0;
  if (mChunked) {
    if (mChunkRemaining == 0) {
      char line[257];
      AUDX_RESULT r = AUDX_OS_Net_ReadLine(mSocket, line, sizeof line);
      // The data of a chunk is followed by a line break, which reads as an empty line before the
      // next size. The first chunk has none, so a second line is read only when the first is
      // empty.
      if (r == AUDX_OK && line[0] == 0) r = AUDX_OS_Net_ReadLine(mSocket, line, sizeof line);
      if (r != AUDX_OK) return r;
      unsigned int chunk = 0;
      if ((r = parseChunkLine(line, &chunk)) != AUDX_OK) return r;
      if (chunk == 0) return AUDX_ERR_FILE_EOF;
      mChunkRemaining = chunk;
    }
    // Without this limit the read would run into the next size line and hand it out as data.
    if (count > mChunkRemaining) count = mChunkRemaining;
  }
  AUDX_RESULT r = _socketRead(buffer, count, got);
  if (mChunked) mChunkRemaining -= *got;
  return r;
}

// Loops because a metadata block may be spread over several chunks or socket reads.
AUDX_RESULT NetFile::_bodyReadExact(void* buffer, unsigned int count) {
  unsigned char* at = static_cast<unsigned char*>(buffer);
  while (count) {
    unsigned int got = 0;
    AUDX_RESULT r = _bodyRead(at, count, &got);
    // A read that brings nothing ends the loop even when it reports success, or it could spin
    // forever. An error that arrives along with data is passed over, and the data is kept.
    if (got == 0) return r != AUDX_OK ? r : AUDX_ERR_NET_SOCKET_ERROR;
    at += got;
    count -= got;
  }
  return AUDX_OK;
}

// Takes one metadata block out of the body: a length byte, then that many units of 16 bytes.
// reallySeek passes false to consume the block without changing the tags.
AUDX_RESULT NetFile::_readMetadataBlock(bool parse) {
  unsigned char length = 0;
  AUDX_RESULT r = _bodyReadExact(&length, 1);
  if (r != AUDX_OK) return r;
  std::memset(mMetaBuffer, 0, kMetadataBuffer);
  // A length byte of 3 means 48 bytes, and the largest, 255, means 4080. kMetadataBuffer must be
  // larger than that, so that the cleared remainder terminates the text for applyMetadataBlock.
  unsigned int bytes = length * 16u;
  if (bytes) {
    r = _bodyReadExact(mMetaBuffer, bytes);
    if (r != AUDX_OK) return parse ? r : AUDX_ERR_FILE_COULDNOTSEEK;
  }
  // Restarted only once the whole block has been consumed. A length of 0 is the usual "nothing
  // changed" and still starts a new interval.
  mMetaCountdown = mMetaInterval;
  return parse ? applyMetadataBlock(mMetaBuffer) : AUDX_OK;
}

// Returns at most 4096 bytes per call, and fewer when a metadata block, the end of a chunk or the
// end of the file is closer. Callers must go by got rather than count.
AUDX_RESULT NetFile::reallyRead(void* buffer, unsigned int count, unsigned int* got) {
  *got = 0;
  for (;;) {
    if (count == 0) return AUDX_ERR_FILE_EOF;
    if (mMetaInterval && mMetaCountdown == 0) {
      if (mContentKind == 4) {
        AUDX_RESULT r = _readMetadataBlock(true);
        if (r != AUDX_OK) return r;
      } else if (mContentKind == 0 || mContentKind == 3) {
        mMetaCountdown = mMetaInterval;
      } else {
        return AUDX_ERR_INVALID_PARAM;
      }
      continue;
    }
    // Stops the read just before the next block: with 100 bytes left on the countdown, a request
    // for 4096 returns at most 100, and the next call deals with the block.
    if (mMetaInterval && count > mMetaCountdown) count = mMetaCountdown;
    unsigned int length = mLength;
    if (mBodyRead == length) return AUDX_ERR_FILE_EOF;
    if (count > length - mBodyRead) count = length - mBodyRead;
    if (count > 4096) count = 4096;
    if (count == 0) return AUDX_ERR_FILE_EOF;
    AUDX_RESULT r = _bodyRead(buffer, count, got);
    // Counts only bytes handed to the caller, not metadata or chunk framing, so it can be compared
    // with the content length and with seek positions.
    mBodyRead += *got;
    if (mMetaInterval) mMetaCountdown -= *got;
    return r;
  }
}

// Moves forwards by reading and discarding; a position already passed cannot be reached again.
// Metadata blocks on the way are stepped over exactly as in reallyRead, or the audio after the
// seek would be misaligned with the interval.
AUDX_RESULT NetFile::reallySeek(unsigned int position) {
  if (position < mBodyRead) return AUDX_ERR_FILE_COULDNOTSEEK;
  if (position == mBodyRead) return AUDX_OK;
  unsigned int distance = position - mBodyRead;
  unsigned int scratchSize = distance < 16384 ? distance : 16384;
  void* scratch = AUDX_Memory_Alloc(scratchSize);
  if (!scratch) return AUDX_ERR_MEMORY;
  AUDX_RESULT r = AUDX_OK;
  while (distance) {
    if (mMetaInterval && mMetaCountdown == 0) {
      if (mContentKind == 4 && (r = _readMetadataBlock(false)) != AUDX_OK) break;
      mMetaCountdown = mMetaInterval;
    }
    unsigned int n = scratchSize < distance ? scratchSize : distance;
    // Keeps a discarding read from swallowing the start of a metadata block, whose length byte
    // must be read separately.
    if (mMetaInterval && n > mMetaCountdown) n = mMetaCountdown;
    unsigned int got = 0;
    if (_bodyRead(scratch, n, &got) != AUDX_OK || got == 0) {
      r = AUDX_ERR_FILE_COULDNOTSEEK;
      break;
    }
    // Updated after each successful read, so a seek that fails part way still leaves the position
    // matching the data skipped so far.
    mBodyRead += got;
    distance -= got;
    if (mMetaInterval) mMetaCountdown -= got;
  }
  AUDX_Memory_Free(scratch);
  return r;
}

AUDX_RESULT NetFile::reallyClose() {
  _closeSocket();
  if (mMetaBuffer) AUDX_Memory_Free(mMetaBuffer);
  // Cleared so that a second close, or the destructor, does not free the buffer again.
  mMetaBuffer = nullptr;
  return AUDX_OK;
}

AUDX_RESULT NetFile::reallyCancel() {
  // Closing the socket would not wake a read blocked on it (and its number
  // could be reused under the reader): it is shut down instead, and closed
  // by reallyClose once no reader is left.
  return AUDX_OS_Net_Cancel(mSocket);
}

}  // namespace AUDX
