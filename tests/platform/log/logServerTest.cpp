// The log hub: prefixes, colour runs, held lines, overflow, levels, indentation.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform_linux/Thread.h"

namespace {

using LogRun = logClient_Capture::Run;

const char kMainName[] = "MainThread";

// The hub's state is shared by the whole process, so the fixture saves and restores the thread
// name and the level, zeroes the counts and gets rid of held text around a test.
class LogServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedName = static_cast<const char*>(s_threadNameTls.get());
    m_savedLevel = logServer::s_getLogLevel();
    logServer::s_unregThread();  // drop anything held by earlier tests
    Thread::setName(kMainName);
    logServer::s_logResetCounts();
    m_capture.clear();
    // Registered last, so that text flushed by the clean-up above does not reach the capture;
    // TearDown takes it off first for the same reason.
    m_capture._reg();
  }
  void TearDown() override {
    m_capture._unreg();
    logServer::s_unregThread();
    logServer::s_setLogLevel(m_savedLevel);
    s_threadNameTls.set(const_cast<char*>(m_savedName));
  }

  // The runs after the line prefix of the first line.
  std::vector<LogRun> bodyRuns() const {
    // An information line opens with three runs, "[", the name and "]", so its body starts at
    // index 3. With an error or warning the label would be the first body run. Three runs or fewer
    // give an empty vector.
    std::vector<LogRun> r = m_capture.runs();
    return r.size() > 3 ? std::vector<LogRun>(r.begin() + 3, r.end()) : std::vector<LogRun>();
  }

  logClient_Capture m_capture{false};
  const char* m_savedName = nullptr;
  int m_savedLevel = 0;
};

TEST_F(LogServerTest, ErrorFromMainThreadGivesExactRuns) {
  logServer::s_logSpecial(logServer::LOG_ERROR, "x\f");
  // Runs are {colour, text}, where -1 is the default and 1 colours the label. The \f closes the
  // line: it becomes the "\n" run and causes the one flush.
  const std::vector<LogRun> expected = {{-1, "["}, {-1, " MainThread "}, {-1, "]"}, {1, "[ ERROR ]"}, {-1, " x"}, {-1, "\n"}};
  EXPECT_EQ(m_capture.runs(), expected);
  EXPECT_EQ(m_capture.types(), std::vector<logServer::e_LogTypes>{logServer::LOG_ERROR});
  EXPECT_EQ(m_capture.flushes(), 1);
  EXPECT_EQ(logServer::s_logCount(logServer::LOG_ERROR), 1);
  EXPECT_EQ(logServer::s_logCount(logServer::LOG_WARNING), 0);
}

TEST_F(LogServerTest, LabelsOfEachType) {
  logServer::s_logSpecial(logServer::LOG_WARNING, "w\f");
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "i\f");
  EXPECT_EQ(m_capture.text(), "[ MainThread ][ Warning ] w\n[ MainThread ] i\n");
  EXPECT_EQ(m_capture.runs()[3], (LogRun{4, "[ Warning ]"}));
  EXPECT_EQ(logServer::s_logCount(logServer::LOG_WARNING), 1);
  EXPECT_EQ(logServer::s_logCount(logServer::LOG_INFORMATION), 1);
  logServer::s_logResetCounts();
  EXPECT_EQ(logServer::s_logCount(logServer::LOG_WARNING), 0);
}

TEST_F(LogServerTest, MessageWithoutFormFeedIsHeldAndJoined) {
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "abc");
  EXPECT_TRUE(m_capture.runs().empty());
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "def\f");
  EXPECT_EQ(m_capture.text(), "[ MainThread ] abcdef\n");
  EXPECT_EQ(m_capture.flushes(), 1);
  EXPECT_EQ(m_capture.types().size(), 2u);

  // After a newline the next message starts a line of its own.
  m_capture.clear();
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "abc\n");
  EXPECT_TRUE(m_capture.runs().empty());
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "def\f");
  EXPECT_EQ(m_capture.text(), "[ MainThread ] abc\n[ MainThread ] def\n");
}

TEST_F(LogServerTest, TypeAboveMaximumIsDropped) {
  logServer::s_logSpecial(static_cast<logServer::e_LogTypes>(3), "x\f");
  EXPECT_TRUE(m_capture.runs().empty());
  EXPECT_EQ(m_capture.flushes(), 0);
  for (int t = 0; t < 3; ++t) EXPECT_EQ(logServer::s_logCount(static_cast<logServer::e_LogTypes>(t)), 0);
}

TEST_F(LogServerTest, EveryLineAndEveryFormFeedCarriesThePrefix) {
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "l1\nl2\fl3\f");
  EXPECT_EQ(m_capture.text(), "[ MainThread ] l1\n[ MainThread ] l2\n[ MainThread ] l3\n");
  // Flushes go by \f, not by line: three lines, two flushes. The message is also split there, so
  // one call gives two type entries, for "l1\nl2" and "l3".
  EXPECT_EQ(m_capture.flushes(), 2);
  EXPECT_EQ(m_capture.types().size(), 2u);
}

TEST_F(LogServerTest, ColourStackPushesPopsAndStaysAtBottom) {
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "^Ra^Gb^^c^^d^^^^e^Df^^g\f");
  // Trace: a is red (1), b green (2), one pop returns to red for c and the next to the default for
  // d. The double pop before e finds nothing left and changes nothing; ^D pushes the default, and
  // its pop leaves g at -1.
  const std::vector<LogRun> expected = {{-1, " "}, {1, "a"}, {2, "b"}, {1, "c"}, {-1, "d"},
                                     {-1, "e"}, {-1, "f"}, {-1, "g"}, {-1, "\n"}};
  EXPECT_EQ(bodyRuns(), expected);
}

TEST_F(LogServerTest, ColourStackIsCappedAndOverflowPopsMatchTheirPushes) {
  // 17 pushes: the 15 that fit end on purple (5); the last two are not shown.
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "^R^G^Y^B^P^M^C^T^W^L^R^G^Y^B^P^M^Cz^^^^y^^w\f");
  // The pops must count the two hidden pushes too. The first two ^^ cancel those, so y is still 5;
  // the third removes the real purple and shows the blue (4) below it for w. Without that count y
  // would already be off purple.
  const std::vector<LogRun> expected = {{-1, " "}, {5, "z"}, {5, "y"}, {4, "w"}, {4, "\n"}};
  EXPECT_EQ(bodyRuns(), expected);
}

TEST_F(LogServerTest, UnknownEscapesAreRemoved) {
  // An unknown escape goes with its letter, so ^Q and ^1 vanish whole; the last caret stands
  // before \f and goes alone.
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "a^Qb^1c^\f");
  EXPECT_EQ(m_capture.text(), "[ MainThread ] abc\n");
  // A caret before the line end does not eat the line end.
  EXPECT_EQ(m_capture.runs().back(), (LogRun{-1, "\n"}));
  m_capture.clear();
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "%s", "trailing^");
  // No \f was sent, so the line is still held; unregistering the thread flushes it and adds the
  // line end.
  logServer::s_unregThread();
  EXPECT_EQ(m_capture.text(), "[ MainThread ] trailing\n");
}

TEST_F(LogServerTest, OverlongMessageIsCutAndFlushedInLines) {
  std::string big(5000, 'x');
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "%s\f", big.c_str());
  const std::string text = m_capture.text();
  // One byte of the buffer goes to the terminator. The cut also removes the \f, which stood after
  // the 5000 letters, yet the text is sent by this same call, as two lines with a prefix each.
  EXPECT_EQ(std::count(text.begin(), text.end(), 'x'), logServer::s_bufferSize - 1);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.rfind("[ MainThread ] ", 0), 0u);
  EXPECT_NE(text.find("\n[ MainThread ] x"), std::string::npos);
  // Nothing is held afterwards.
  m_capture.clear();
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "next\f");
  EXPECT_EQ(m_capture.text(), "[ MainThread ] next\n");
}

TEST_F(LogServerTest, HeldTextThatOverflowsTheBufferLosesNothing) {
  std::string part(1500, 'y');
  // Four parts of 1500 are 6000 letters, more than fit in the buffer. A part fits by itself, so
  // nothing is cut; the hub has to send what it holds and go on with a new line.
  for (int i = 0; i < 4; ++i) logServer::s_logSpecial(logServer::LOG_INFORMATION, "%s", part.c_str());
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "end\f");
  const std::string text = m_capture.text();
  EXPECT_EQ(std::count(text.begin(), text.end(), 'y'), 6000);
  EXPECT_EQ(text.substr(text.size() - 4), "end\n");
  size_t lineStart = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; lineStart = nl + 1, nl = text.find('\n', lineStart)) {
    // The prefix is 15 characters long: 2 for "[ ", 10 for the name and 3 for " ] ". A line with
    // its prefix must stay shorter than the buffer.
    EXPECT_EQ(text.compare(lineStart, 15, "[ MainThread ] "), 0);
    EXPECT_LT(nl - lineStart, static_cast<size_t>(logServer::s_bufferSize));
  }
}

TEST_F(LogServerTest, RunTimeLevelFiltersOrdinaryEntries) {
  struct Case {
    int level;
    bool error, warning, info;
  };
  static const Case kCases[] = {{logServer::LEVEL_NONE, false, false, false},
                                {logServer::LEVEL_ERROR, true, false, false},
                                {logServer::LEVEL_WARNING, true, true, false},
                                {logServer::LEVEL_INFORMATION, true, true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    logServer::s_setLogLevel(c.level);
    m_capture.clear();
    TW_LOG_ERROR("E\f");
    TW_LOG_WARNING("W\f");
    TW_LOG_INFO("I\f");
    TW_LOG_INFO_IF(true, "F\f");
    TW_LOG_INFO_IF(false, "G\f");
    // s_logSpecial passes the level by, so S appears in every row, even at LEVEL_NONE.
    logServer::s_logSpecial(logServer::LOG_INFORMATION, "S\f");
    const std::string t = m_capture.text();
    // The space before the letter and the line end after it keep the search from matching a letter
    // within the place name that the macros add.
    EXPECT_EQ(t.find(" E\n") != std::string::npos, c.error);
    EXPECT_EQ(t.find(" W\n") != std::string::npos, c.warning);
    EXPECT_EQ(t.find(" I\n") != std::string::npos, c.info);
    EXPECT_EQ(t.find(" F\n") != std::string::npos, c.info);
    EXPECT_EQ(t.find(" G\n"), std::string::npos);
    EXPECT_NE(t.find(" S\n"), std::string::npos);
  }
}

TEST_F(LogServerTest, LevelNamesFromTheEnvironment) {
  struct Case {
    const char* text;
    bool valid;
    int level;
  };
  static const Case kCases[] = {{"none", true, logServer::LEVEL_NONE},  {"0", true, logServer::LEVEL_NONE},
                                {"error", true, logServer::LEVEL_ERROR}, {"1", true, logServer::LEVEL_ERROR},
                                {"Warning", true, logServer::LEVEL_WARNING}, {"2", true, logServer::LEVEL_WARNING},
                                {"INFO", true, logServer::LEVEL_INFORMATION}, {"3", true, logServer::LEVEL_INFORMATION},
                                {"4", false, 0}, {"verbose", false, 0}, {"", false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // 99 lies outside the levels, so it shows that a failed parse leaves the output untouched.
    int level = 99;
    EXPECT_EQ(logServer::s_parseLogLevel(c.text, &level), c.valid);
    EXPECT_EQ(level, c.valid ? c.level : 99);
  }
  const char* saved = std::getenv("TARNWICK_LOG");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string savedText = saved ? saved : "";
  setenv("TARNWICK_LOG", "info", 1);
  EXPECT_EQ(logServer::s_readLogLevel(), logServer::LEVEL_INFORMATION);
  setenv("TARNWICK_LOG", "nonsense", 1);
  EXPECT_EQ(logServer::s_readLogLevel(), logServer::LEVEL_WARNING);
  unsetenv("TARNWICK_LOG");
  EXPECT_EQ(logServer::s_readLogLevel(), logServer::LEVEL_WARNING);
  if (saved) setenv("TARNWICK_LOG", savedText.c_str(), 1);
}

TEST_F(LogServerTest, IndentationIsPartOfThePrefix) {
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  logServer::s_logPush();
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "a\nb\f");
  logServer::s_f_logPush(false);
  logServer::s_f_logPush(true);
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "c\f");
  // The push with false does not count: 1 + 0 + 1 = 2. A level adds two spaces, so "c" is indented
  // by four.
  EXPECT_EQ(logServer::s_logDepth(), 2);
  logServer::s_logPop();
  logServer::s_f_logPop(false);
  logServer::s_logPop();
  logServer::s_logPop();  // never below zero
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "d\f");
  EXPECT_EQ(logServer::s_logDepth(), 0);
  EXPECT_EQ(m_capture.text(),
            "[ MainThread ]   a\n[ MainThread ]   b\n[ MainThread ]     c\n[ MainThread ] d\n");
}

// The macros put the place first: the file and line of the call and the
// function it is in, as the compiler names it.
TEST_F(LogServerTest, MacrosNameTheirPlace) {
  logServer::s_setLogLevel(logServer::LEVEL_ERROR);
  // __LINE__ + 1 is the line of the macro call, which has to stay directly below this one.
  const int line = __LINE__ + 1;
  TW_LOG_ERROR("^Rbroken %d^^\f", 7);
  const std::string expected = "[ MainThread ][ ERROR ] tests/platform/log/logServerTest.cpp:" + std::to_string(line) +
                               ": LogServerTest_MacrosNameTheirPlace_Test::TestBody(): broken 7\n";
  EXPECT_EQ(m_capture.text(), expected);
  m_capture.clear();
  auto inLambda = [] { TW_LOG_SPECIAL(logServer::LOG_INFORMATION, "in a lambda\f"); };
  inLambda();
  // A lambda is named by the function around it, without operator(). The line number is left out
  // of the search text.
  EXPECT_NE(m_capture.text().find(": LogServerTest_MacrosNameTheirPlace_Test::TestBody(): in a lambda\n"),
            std::string::npos)
      << m_capture.text();
}

TEST(LogPlaceName, QualifiedNameFromEitherCompiler) {
  // The strings spell functions in the styles of different compilers. The return type, parameters,
  // anonymous namespaces, lambda parts and trailing template notes are dropped, while template
  // arguments and the blank in "operator bool" are kept.
  struct Case {
    const char* function;
    const char* name;
  };
  static const Case kCases[] = {
      {"bool goCity::Init(int, int)", "goCity::Init"},
      {"goCity::goCity()", "goCity::goCity"},
      {"virtual goCity::~goCity()", "goCity::~goCity"},
      {"static const char *gvFile::name(int)", "gvFile::name"},
      {"void (anonymous namespace)::reportGv(bool, const char *)", "reportGv"},
      {"void {anonymous}::reportGv(bool, const char*)", "reportGv"},
      {"std::vector<std::pair<int, int> > ns::Box<T>::get(T) const [with T = int]", "ns::Box<T>::get"},
      {"auto goCity::Init(int)::(anonymous class)::operator()(int) const", "goCity::Init"},
      {"goCity::Init(int)::<lambda(int)>", "goCity::Init"},
      {"bool ns::Box<int>::operator==(const Box<T> &) const [T = int]", "ns::Box<int>::operator=="},
      {"void ns::Box<int>::operator()(int)", "ns::Box<int>::operator()"},
      {"ns::Box<T>::operator bool() const [with T = int]", "ns::Box<T>::operator bool"},
      {"int main()", "main"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.function);
    int length = 0;
    const char* name = logServer::s_placeName(c.function, &length);
    EXPECT_EQ(std::string(name, static_cast<size_t>(length)), c.name);
  }
}

// A client that logs while it is being fed: its messages are ignored rather
// than corrupting the line being flushed.
class LoggingClient : public logClient {
public:
  LoggingClient() { _reg(); }
  // Unregisters before the object is gone, or the hub would call a dead client at the next flush.
  ~LoggingClient() override { logClient::_unreg(); }
  void _flush() override {}
  void _log(int, const char* text) override {
    seen += text;
    // This runs during a flush, on the same thread. If the hub took the message in, the line being
    // sent would be disturbed and each nested flush would start another.
    logServer::s_logSpecial(logServer::LOG_ERROR, "nested\f");
  }
  std::string seen;
};

TEST_F(LogServerTest, ClientThatLogsDoesNotDisturbTheFlush) {
  LoggingClient loud;
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "one\f");
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "two\f");
  EXPECT_EQ(loud.seen, "[ MainThread ] one\n[ MainThread ] two\n");
  EXPECT_EQ(m_capture.text(), loud.seen);
}

TEST_F(LogServerTest, ClientsRegisterOnceAndInOrder) {
  logClient_Capture second;
  second._reg();  // already registered: no second entry
  // One more attempt to register the same client; a double entry would give two flushes and twice
  // the runs.
  logServer::s_regLogClient(&second);
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "z\f");
  EXPECT_EQ(second.runs().size(), m_capture.runs().size());
  EXPECT_EQ(second.flushes(), 1);
  second._unreg();
  EXPECT_FALSE(second.isRegistered());
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "z\f");
  EXPECT_EQ(second.flushes(), 1);
  EXPECT_EQ(m_capture.flushes(), 2);
}

// Returns 0 for success, as the test reads the outcome through the thread's result. The first
// s_unregThread has nothing to flush and gives 0; after the held "partial" it gives 1.
int heldThenUnregistered(void*) {
  static const char name[] = "Worker";
  Thread::setName(name);
  int none = logServer::s_unregThread();
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "partial");
  int freed = logServer::s_unregThread();
  return none == 0 && freed == 1 ? 0 : 1;
}

int heldAtThreadExit(void*) {
  static const char name[] = "Leaver";
  Thread::setName(name);
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "left behind");
  return 0;
}

TEST_F(LogServerTest, HeldTextOfAThreadIsFlushedWhenItEnds) {
  {
    Thread t;
    ASSERT_EQ(t.start(&heldThenUnregistered, nullptr), 0);
    ASSERT_TRUE(t.join());
    EXPECT_EQ(t.result(), 0);
  }
  // A thread outside the engine's starter: the slot's own clean-up flushes.
  std::thread([] { heldAtThreadExit(nullptr); }).join();
  EXPECT_EQ(m_capture.text(), "[ Worker ] partial\n[ Leaver ] left behind\n");
}

struct Writer {
  const char* name;
  int count;
};

int writeLines(void* p) {
  Writer* w = static_cast<Writer*>(p);
  Thread::setName(w->name);
  for (int i = 0; i < w->count; ++i) {
    // A line is built from two messages, so other threads can log between them; it stays whole
    // just because the hub holds text per thread.
    logServer::s_logSpecial(logServer::LOG_INFORMATION, "%s:", w->name);
    logServer::s_logSpecial(logServer::LOG_INFORMATION, "%d\f", i);
  }
  logServer::s_unregThread();
  return 0;
}

TEST_F(LogServerTest, ThreadsLoggingTogetherKeepTheirLinesWhole) {
  static const char* const kNames[] = {"W0", "W1", "W2", "W3"};
  const int kLines = 200;
  // Declared outside the block below, because the threads read these through pointers and must be
  // finished first. Leaving the block ends the thread objects before the text is read.
  Writer writers[4];
  {
    Thread threads[4];
    for (int i = 0; i < 4; ++i) {
      writers[i] = Writer{kNames[i], kLines};
      ASSERT_EQ(threads[i].start(&writeLines, &writers[i]), 0);
    }
  }
  const std::string text = m_capture.text();
  int next[4] = {0, 0, 0, 0};
  size_t lineStart = 0;
  int lines = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; lineStart = nl + 1, nl = text.find('\n', lineStart)) {
    const std::string line = text.substr(lineStart, nl - lineStart);
    int who = -1, n = -1;
    char name[8] = {};
    // %7s fits name[8] with its terminator. The prefix name and the W number in the body are read
    // separately, so a body joined to another thread's prefix shows up as a mismatch.
    ASSERT_EQ(std::sscanf(line.c_str(), "[ %7s ] W%d:%d", name, &who, &n), 3) << line;
    ASSERT_TRUE(who >= 0 && who < 4) << line;
    EXPECT_EQ(std::string(name), kNames[who]);
    EXPECT_EQ(n, next[who]++);  // each thread's lines arrive in order
    ++lines;
  }
  EXPECT_EQ(lines, 4 * kLines);
}

}  // namespace
