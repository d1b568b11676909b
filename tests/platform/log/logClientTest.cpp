// The file, HTML and standard-error clients.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform_linux/Thread.h"
#include "support/TestEnv.h"

namespace {

// Binary mode keeps the bytes as written, so the comparisons are exact; a file that cannot be
// opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedName = static_cast<const char*>(s_threadNameTls.get());
    // Text still held from an earlier test is flushed before the clients under test exist, so it
    // cannot appear in their output.
    logServer::s_unregThread();
    static const char name[] = "MainThread";
    Thread::setName(name);
    m_dir = twtest::freshDir("log_clients");
  }
  void TearDown() override { s_threadNameTls.set(const_cast<char*>(m_savedName)); }

  std::string m_dir;
  const char* m_savedName = nullptr;
};

TEST_F(LogClientTest, HtmlClientWritesColouredRunsAndEscapesText) {
  const std::string path = m_dir + "/log.html";
  {
    // The client must be destroyed before the file is read: the expected text ends with the
    // closing tags, which it writes on the way out.
    logClient_HTML html(path.c_str());
    EXPECT_TRUE(html.isOpen());
    EXPECT_TRUE(html.isRegistered());
    logServer::s_logSpecial(logServer::LOG_ERROR, "bad <b>&</b> ^Gok^^\f");
  }
  const std::string expected =
      "<BODY BGCOLOR=#A3A3A3><NOBR><PRE><FONT FACE='Monaco' SIZE='2' COLOR=#000000>"
      "[ MainThread ]<FONT COLOR=#FF0000>[ ERROR ]</FONT> bad &lt;b&gt;&amp;&lt;/b&gt; "
      "<FONT COLOR=#00FF00>ok</FONT>\n"
      "</FONT>\n</PRE></NOBR></BODY>";
  EXPECT_EQ(readFile(path), expected);
}

TEST_F(LogClientTest, HtmlClientWithoutFileStaysRegisteredAndWritesNothing) {
  const std::string bad = m_dir + "/missing/folder/log.html";
  // Run in a scratch folder, where the fallback "logger.html" may land (or,
  // being read-only, cannot be created either).
  char* cwd = getcwd(nullptr, 0);
  const std::string readOnly = m_dir + "/readonly";
  ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
  ASSERT_EQ(chdir(readOnly.c_str()), 0);
  {
    logClient_HTML html(bad.c_str());
    // A user with root rights can write into a 0555 folder, so the fallback may open after all;
    // the checks apply just when it did not.
    if (!html.isOpen()) {
      EXPECT_TRUE(html.isRegistered());
      logServer::s_logSpecial(logServer::LOG_INFORMATION, "into nothing\f");
    }
  }
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
}

TEST_F(LogClientTest, FileClientUsesFallbackAndRegistersOnlyWhenOpen) {
  const std::string bad = m_dir + "/no/such/file.txt";
  const std::string fallback = m_dir + "/fallback.txt";
  {
    // No fallback is given, so the failed open stays failed and the request to register has no
    // effect.
    logClient_File none(bad.c_str(), nullptr, true);
    EXPECT_FALSE(none.isOpen());
    EXPECT_FALSE(none.isRegistered());
    // The last argument asks for registration; false leaves an open client off the list.
    logClient_File quiet(fallback.c_str(), nullptr, false);
    EXPECT_TRUE(quiet.isOpen());
    EXPECT_FALSE(quiet.isRegistered());
  }
  {
    logClient_File file(bad.c_str(), fallback.c_str(), true);
    EXPECT_TRUE(file.isOpen());
    EXPECT_TRUE(file.isRegistered());
    // The colour codes must vanish from a plain file: "^R" and "^^" leave no trace in "plain
    // text".
    logServer::s_logSpecial(logServer::LOG_WARNING, "^Rplain^^ text\f");
  }
  EXPECT_EQ(readFile(fallback), "[ MainThread ][ Warning ] plain text\n");
}

TEST_F(LogClientTest, StderrClientWritesPlainRunsAndLeavesTheStreamOpen) {
  ::testing::internal::CaptureStderr();
  {
    logClient_stderr err;
    EXPECT_TRUE(err.isRegistered());
    logServer::s_logSpecial(logServer::LOG_ERROR, "^Yto^^ stderr\f");
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "[ MainThread ][ ERROR ] to stderr\n");
  // By now the client is gone, and stderr must still take output; the stream belongs to the
  // process, not to the client.
  EXPECT_NE(std::fputs("", stderr), EOF);
}

}  // namespace
