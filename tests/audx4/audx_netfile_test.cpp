// The network file against a fake server on loopback: the request it sends,
// redirects, the 403 retry, bodies with a length, chunked or with ICY
// metadata cut out into tags, and replies that must be refused.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audx_netfile.h"
#include "audx_os.h"
#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace {

using AUDX::NetFile;

// Serves scripted replies: reply(n, request) answers the n-th connection; an
// empty reply, or any reply with `stall`, keeps the connection open and
// silent afterwards until the server stops.
class FakeHttpServer {
 public:
  explicit FakeHttpServer(std::function<std::string(int, const std::string&)> reply, bool stall = false)
      : mReply(std::move(reply)), mStall(stall) {
    mListen = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    listen(mListen, 8);
    mThread = std::thread([this] { serve(); });
  }
  ~FakeHttpServer() {
    mStop = true;
    mThread.join();
    close(mListen);
  }
  int port() const { return mPort; }
  std::string url(const std::string& rest) const { return "http://127.0.0.1:" + std::to_string(mPort) + rest; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> l(mLock);
    return mRequests;
  }

 private:
  void serve() {
    int n = 0;
    while (!mStop) {
      pollfd p{mListen, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(mListen, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char ch;
      while (req.find("\r\n\r\n") == std::string::npos && recv(c, &ch, 1, 0) == 1) req += ch;
      {
        std::lock_guard<std::mutex> l(mLock);
        mRequests.push_back(req);
      }
      std::string out = mReply(n++, req);
      if (!out.empty()) send(c, out.data(), out.size(), MSG_NOSIGNAL);
      if (out.empty() || mStall) {
        while (!mStop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      close(c);
    }
  }

  std::function<std::string(int, const std::string&)> mReply;
  bool mStall = false;
  int mListen = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::mutex mLock;
  std::vector<std::string> mRequests;
  std::thread mThread;
};

struct NetOpen {
  NetFile* file = nullptr;
  AUDX_RESULT result = AUDX_OK;
  explicit NetOpen(const std::string& url) {
    file = AUDX_File_Create(NetFile);
    file->init(nullptr, 0, 0);
    result = file->open(url.c_str(), 0, false, nullptr);
  }
  ~NetOpen() { file->release(); }
  std::string read(unsigned int n, AUDX_RESULT* r = nullptr) {
    std::string s(n, '\0');
    unsigned int got = 0;
    AUDX_RESULT rr = file->read(s.data(), 1, n, &got);
    if (r) *r = rr;
    s.resize(got);
    return s;
  }
  std::string tag(const char* name) {
    AUDX::Metadata* md = nullptr;
    file->getMetadata(&md);
    AUDX_TAG t{};
    if (md->getTag(name, 0, &t) != AUDX_OK) return "<none>";
    return std::string(static_cast<char*>(t.data));
  }
  int tagCount() {
    AUDX::Metadata* md = nullptr;
    file->getMetadata(&md);
    int n = 0, updated = 0;
    md->getNumTags(&n, &updated);
    return n;
  }
};

std::string icyBlock(const std::string& text) {
  std::string s = text;
  s.resize((s.size() + 15) / 16 * 16, '\0');
  return std::string(1, static_cast<char>(s.size() / 16)) + s;
}

TEST(AudxNetFile, ParsesUrlsIntoHostPortPathAndCredentials) {
  char host[256], auth[4097], path[256];
  unsigned short port = 0;
  bool mms = true;
  ASSERT_EQ(NetFile::parseUrl("http://user:pw@radio.example:8000/live/a.mp3  ", host, 256, auth, 4097, &port, path, 256,
                              &mms),
            AUDX_OK);
  EXPECT_STREQ(host, "radio.example");
  EXPECT_EQ(port, 8000);
  EXPECT_STREQ(path, "/live/a.mp3");
  EXPECT_STREQ(auth, "dXNlcjpwdw==");
  EXPECT_FALSE(mms);
  ASSERT_EQ(NetFile::parseUrl("HTTP:\\\\host", host, 256, auth, 4097, &port, path, 256, nullptr), AUDX_OK);
  EXPECT_STREQ(host, "host");
  EXPECT_EQ(port, 80);
  EXPECT_STREQ(path, "/");
  EXPECT_STREQ(auth, "");
  EXPECT_EQ(NetFile::parseUrl("mms://h/x", host, 256, auth, 4097, &port, path, 256, &mms), AUDX_OK);
  EXPECT_TRUE(mms);
  EXPECT_EQ(NetFile::parseUrl("ftp://h/x", host, 256, auth, 4097, &port, path, 256, nullptr), AUDX_ERR_INVALID_PARAM);
  std::string longHost = "http://" + std::string(300, 'h');
  EXPECT_EQ(NetFile::parseUrl(longHost.c_str(), host, 256, auth, 4097, &port, path, 256, nullptr),
            AUDX_ERR_INVALID_PARAM);
  std::string longPath = "http://h/" + std::string(300, 'p');
  EXPECT_EQ(NetFile::parseUrl(longPath.c_str(), host, 256, auth, 4097, &port, path, 256, nullptr),
            AUDX_ERR_INVALID_PARAM);

  char line[] = "ICY 200 OK";
  int version = -1, status = 0;
  EXPECT_EQ(AUDX::AUDX_Net_ParseHTTPStatus(line, sizeof line, &version, &status), AUDX_OK);
  EXPECT_EQ(version, 2);
  EXPECT_EQ(status, 200);
  char bad[] = "HTTP/2 200 OK";
  EXPECT_EQ(AUDX::AUDX_Net_ParseHTTPStatus(bad, sizeof bad, &version, &status), AUDX_ERR_INVALID_PARAM);
  char out[5];
  EXPECT_EQ(AUDX::AUDX_Net_EncodeBase64("abc", out, 5), AUDX_OK);
  EXPECT_STREQ(out, "YWJj");
  EXPECT_EQ(AUDX::AUDX_Net_EncodeBase64("abcd", out, 5), AUDX_ERR_INVALID_PARAM);
}

TEST(AudxNetFile, SendsOneGetWithCredentialsAndServesALengthBoundBody) {
  FakeHttpServer server([](int, const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789trailing");
  });
  std::string url = "http://me:secret@127.0.0.1:" + std::to_string(server.port());
  NetOpen n(url);
  ASSERT_EQ(n.result, AUDX_OK);
  EXPECT_EQ(n.file->length(), 10u);
  AUDX_RESULT r;
  EXPECT_EQ(n.read(100, &r), "0123456789");
  EXPECT_EQ(r, AUDX_ERR_FILE_EOF);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0],
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: AUDXEx/4.28.09\r\nIcy-MetaData:1\r\n"
            "Authorization: Basic bWU6c2VjcmV0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(n.file->seek(0, 0), AUDX_ERR_FILE_COULDNOTSEEK);  // forward only
}

// Redirects, the 403 retry and the statuses that end an open; each failed
// open leaves no connection behind (the server sees each exchange close).
TEST(AudxNetFile, FollowsRedirectsRetriesA403OnceAndMapsStatuses) {
  struct Case {
    const char* name;
    std::function<std::string(int, const std::string&)> reply;
    AUDX_RESULT want;
    size_t requests;
  };
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const Case cases[] = {
      {"302 with a location", [&](int i, const std::string&) {
         return i == 0 ? std::string("HTTP/1.1 302 Found\r\nServer: x\r\nLocation: /moved\r\n\r\n") : ok;
       }, AUDX_OK, 2},
      {"302 without a location", [](int, const std::string&) {
         return std::string("HTTP/1.1 302 Found\r\nLocation:/nospace\r\n\r\n");
       }, AUDX_ERR_HTTP, 1},
      {"redirect loop", [](int, const std::string&) {
         return std::string("HTTP/1.1 301 Moved\r\nLocation: /again\r\n\r\n");
       }, AUDX_ERR_HTTP, 17},
      {"403 then allowed", [&](int i, const std::string&) {
         return i == 0 ? std::string("HTTP/1.1 403 Forbidden\r\n\r\n") : ok;
       }, AUDX_OK, 2},
      {"403 twice", [](int, const std::string&) { return std::string("HTTP/1.1 403 Forbidden\r\n\r\n"); },
       AUDX_ERR_HTTP_ACCESS, 2},
      {"404", [](int, const std::string&) { return std::string("HTTP/1.1 404 Not Found\r\n\r\n"); },
       AUDX_ERR_FILE_NOTFOUND, 1},
      {"503", [](int, const std::string&) { return std::string("HTTP/1.1 503 Busy\r\n\r\n"); },
       AUDX_ERR_HTTP_SERVER_ERROR, 1},
      {"status line that does not parse", [](int, const std::string&) { return std::string("garbage\r\n\r\n"); },
       AUDX_ERR_HTTP, 1},
      {"negative length", [](int, const std::string&) {
         return std::string("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n");
       }, AUDX_ERR_HTTP, 1},
      {"negative interval", [](int, const std::string&) {
         return std::string("ICY 200 OK\r\nicy-metaint:-1\r\n\r\n");
       }, AUDX_ERR_HTTP, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server(c.reply);
    NetOpen n(server.url("/start"));
    EXPECT_EQ(n.result, c.want);
    auto reqs = server.requests();
    EXPECT_EQ(reqs.size(), c.requests);
    if (std::string(c.name) == "302 with a location" && reqs.size() == 2) {
      EXPECT_EQ(reqs[1].rfind("GET /moved HTTP/1.1\r\n", 0), 0u);
    }
    if (std::string(c.name) == "403 then allowed" && reqs.size() == 2) {
      EXPECT_NE(reqs[0].find("User-Agent: AUDXEx/4.28.09\r\n"), std::string::npos);
      EXPECT_NE(reqs[1].find("User-Agent: Winamp\r\n"), std::string::npos);
    }
    if (c.want == AUDX_OK) {
      EXPECT_EQ(n.read(2), "ok");
    }
  }
}

TEST(AudxNetFile, RefusesSecureUrlsInsteadOfSendingThemInPlainText) {
  FakeHttpServer server([](int, const std::string&) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); });
  NetOpen n("https://me:secret@127.0.0.1:" + std::to_string(server.port()) + "/x");
  EXPECT_EQ(n.result, AUDX_ERR_NET_URL);
  EXPECT_TRUE(server.requests().empty());
  // A plain server redirecting there is refused too.
  FakeHttpServer toSecure([](int, const std::string&) {
    return std::string("HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1/x\r\n\r\n");
  });
  NetOpen r2(toSecure.url("/x"));
  EXPECT_EQ(r2.result, AUDX_ERR_NET_URL);
  EXPECT_EQ(toSecure.requests().size(), 1u);
}

TEST(AudxNetFile, ChunkedBodiesEndAtTheLastChunkAndBadSizesAreRefused) {
  FakeHttpServer server([](int i, const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") +
           (i == 0 ? "5\r\nhello\r\n6;ext\r\n world\r\n0\r\n\r\n" : "5\r\nhello\r\nzz\r\nmore\r\n");
  });
  NetOpen n(server.url("/a"));
  ASSERT_EQ(n.result, AUDX_OK);
  EXPECT_TRUE(n.file->chunked());
  AUDX_RESULT r;
  EXPECT_EQ(n.read(100, &r), "hello world");
  EXPECT_EQ(r, AUDX_ERR_FILE_EOF);
  NetOpen bad(server.url("/b"));
  ASSERT_EQ(bad.result, AUDX_OK);
  EXPECT_EQ(bad.read(100, &r), "hello");
  EXPECT_EQ(r, AUDX_ERR_HTTP);
}

// ICY metadata is cut out of the audio and turned into tags: artist and title
// split at " - ", a title alone as artist, a repeat replacing in place, an
// empty block, and a block of 4,080 bytes.
TEST(AudxNetFile, CutsIcyMetadataOutOfTheBytesIntoTags) {
  const std::string audio = "ABCDEFGHIJKLMNOP";
  const std::string big = "StreamTitle='" + std::string(4080 - 15, 'x') + "';";
  FakeHttpServer server([&](int, const std::string&) {
    return "ICY 200 OK\r\nicy-metaint:16\r\nicy-name:Test Radio\r\nicy-br:128\r\n\r\n" + audio +
           icyBlock("StreamTitle='Band - Song';StreamUrl='http://x';") + audio + icyBlock("") + audio +
           icyBlock("StreamTitle='Band - Song';") + audio + icyBlock("StreamTitle='Solo';") + audio + icyBlock(big) +
           audio;
  });
  NetOpen n(server.url("/radio"));
  ASSERT_EQ(n.result, AUDX_OK);
  EXPECT_EQ(n.file->serverKind(), 2);
  EXPECT_EQ(n.file->metadataInterval(), 16u);
  EXPECT_EQ(n.file->length(), AUDX::File::kLengthUnknown);
  EXPECT_EQ(n.tag("icy-name"), "Test Radio");
  EXPECT_EQ(n.tag("icy-br"), "128");
  EXPECT_EQ(n.read(20), audio + audio.substr(0, 4));
  EXPECT_EQ(n.tag("ARTIST"), "Band");
  EXPECT_EQ(n.tag("TITLE"), "Song");
  EXPECT_EQ(n.tag("StreamUrl"), "http://x");
  int count = n.tagCount();
  EXPECT_EQ(n.read(12 + 16 + 16), audio.substr(4) + audio + audio);  // through the empty block and the repeat
  EXPECT_EQ(n.tagCount(), count);                                      // replaced in place
  EXPECT_EQ(n.read(16), audio);
  EXPECT_EQ(n.tag("ARTIST"), "Solo");
  AUDX_RESULT r;
  EXPECT_EQ(n.read(100, &r), audio);
  EXPECT_EQ(r, AUDX_ERR_FILE_EOF);
  EXPECT_EQ(n.tag("ARTIST"), std::string(4080 - 15, 'x'));
  EXPECT_EQ(n.file->length(), 96u);  // the endless stream learnt its length at its end
}

// A chunked body with ICY metadata: chunks of every size from 1 to 17 bytes
// split the metadata blocks, their length bytes and the audio anywhere; the
// reads give the audio and the tags all the same.
TEST(AudxNetFile, IcyMetadataInAChunkedBodyIsReadThroughTheChunks) {
  const std::string audio = "ABCDEFGHIJKLMNOP";
  const std::string body = audio + icyBlock("StreamTitle='Band - Song';") + audio + icyBlock("") + audio +
                           icyBlock("StreamTitle='Solo';") + audio;
  for (size_t piece = 1; piece <= 17; ++piece) {
    SCOPED_TRACE(piece);
    FakeHttpServer server([&](int, const std::string&) {
      std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nicy-metaint:16\r\n\r\n";
      for (size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
      }
      return out + "0\r\n\r\n";
    });
    NetOpen n(server.url("/radio.mp3"));
    ASSERT_EQ(n.result, AUDX_OK);
    AUDX_RESULT r = AUDX_OK;
    EXPECT_EQ(n.read(20, &r), audio + audio.substr(0, 4));
    EXPECT_EQ(r, AUDX_OK);
    EXPECT_EQ(n.tag("ARTIST"), "Band");
    EXPECT_EQ(n.tag("TITLE"), "Song");
    EXPECT_EQ(n.read(100, &r), audio.substr(4) + audio + audio);  // across the empty block and the last
    EXPECT_EQ(r, AUDX_ERR_FILE_EOF);
    EXPECT_EQ(n.tag("ARTIST"), "Solo");
  }
}

TEST(AudxNetFile, AServerThatStallsEndsTheOpenWithAResult) {
  unsigned int old = AUDX_Net_Timeout;
  AUDX_Net_Timeout = 200;
  FakeHttpServer server([](int, const std::string&) { return std::string(); });
  auto t0 = std::chrono::steady_clock::now();
  NetOpen n(server.url("/slow"));
  EXPECT_NE(n.result, AUDX_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  AUDX_Net_Timeout = old;
}

TEST(AudxNetFile, AbsurdIntervalsAreCappedAndChunkLinesParsedStrictly) {
  NetFile* f = AUDX_File_Create(NetFile);
  f->init(nullptr, 0, 0);
  unsigned int size = 0;
  EXPECT_EQ(f->applyHeaderLine("icy-metaint:99999999999", &size), AUDX_OK);
  EXPECT_EQ(f->metadataInterval(), NetFile::kMaxMetadataInterval);
  EXPECT_EQ(f->applyHeaderLine("Content-Length: 99999999999", &size), AUDX_OK);
  EXPECT_EQ(size, AUDX::File::kLengthUnknown);
  EXPECT_EQ(f->applyHeaderLine("Content-Length: abc", &size), AUDX_ERR_HTTP);
  f->release();
  unsigned int chunk = 0;
  EXPECT_EQ(NetFile::parseChunkLine("1aF", &chunk), AUDX_OK);
  EXPECT_EQ(chunk, 0x1AFu);
  EXPECT_EQ(NetFile::parseChunkLine("", &chunk), AUDX_ERR_HTTP);
  EXPECT_EQ(NetFile::parseChunkLine("-4", &chunk), AUDX_ERR_HTTP);
  EXPECT_EQ(NetFile::parseChunkLine("123456789", &chunk), AUDX_ERR_HTTP);
}

// A network stream whose server stops sending mid-stream: its channel's stop
// and its sound's release (with or without a stop first) each return at
// once, whatever reader waits on the silent connection.
TEST(AudxNetFile, AStalledStreamLetsItsChannelStopAndItsSoundGoAtOnce) {
  // A 16-bit stereo WAV at 48 kHz that promises a minute and sends a tenth of
  // a second.
  std::string wav = "RIFF";
  auto le32 = [&wav](unsigned int v) {
    for (int i = 0; i < 4; ++i) wav += static_cast<char>(v >> (8 * i));
  };
  le32(36 + 11520000);
  wav += "WAVEfmt ";
  le32(16);
  wav += std::string("\x01\x00\x02\x00", 4);
  le32(48000);
  le32(192000);
  wav += std::string("\x04\x00\x10\x00", 4);
  wav += "data";
  le32(11520000);
  wav += std::string(20000, '\x10');
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  for (bool stopFirst : {true, false}) {
    SCOPED_TRACE(stopFirst);
    FakeHttpServer server([&](int, const std::string&) { return "HTTP/1.1 200 OK\r\n\r\n" + wav; }, true);
    AUDX::System* system = nullptr;
    ASSERT_EQ(AUDX_System_Create(&system), AUDX_OK);
    ASSERT_EQ(system->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND), AUDX_OK);
    ASSERT_EQ(system->setDSPBufferSize(480, 4), AUDX_OK);
    ASSERT_EQ(system->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1), AUDX_OK);
    ASSERT_EQ(system->init(8, 0, nullptr), AUDX_OK);
    AUDX::AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.decodebuffersize = 50;
    AUDX::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(server.url("/live.wav").c_str(), AUDX::AUDX_CREATESTREAM, &info, &sound), AUDX_OK);
    AUDX::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), AUDX_OK);
    // The readers run dry of what was sent and wait on the connection: the
    // channel's place stands still for a tenth of a second.
    unsigned int last = ~0u;
    for (int still = 0, i = 0; still < 10 && i < 300; ++i) {
      unsigned int position = 0;
      system->update();
      channel->getPosition(&position, AUDX::AUDX_TIMEUNIT_PCM);
      still = position == last ? still + 1 : 0;
      last = position;
      AUDX_OS_Time_Sleep(10);
    }
    ASSERT_LT(last, 5000u);  // short of what was sent: the readers are waiting
    Clock::time_point t0 = Clock::now();
    if (stopFirst) {
      EXPECT_EQ(channel->stop(), AUDX_OK);
      const double stopMs = since(t0);
      std::printf("stalled stream: stop %.1f ms\n", stopMs);
      EXPECT_LT(stopMs, 400.0);
      t0 = Clock::now();
    }
    EXPECT_EQ(sound->release(), AUDX_OK);
    const double releaseMs = since(t0);
    std::printf("stalled stream: release %.1f ms%s\n", releaseMs, stopFirst ? " after the stop" : "");
    EXPECT_LT(releaseMs, 400.0);
    EXPECT_EQ(system->release(), AUDX_OK);
  }
}

}  // namespace
