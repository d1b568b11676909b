// The log hub: per-thread message buffers, line prefixes, colour runs and
// the client list.
#include "platform/log/logServer.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/log/logClient.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

namespace {

// Turns log calls into coloured lines for the registered clients. A message is formatted on the
// stack, then BufferWriter copies it into the calling thread's buffer with a type marker and line
// prefixes. A form feed, a full buffer or a cut message passes that buffer to s_flushMsgStream,
// which splits it into colour runs and calls the clients under both mutexes. Text with no form
// feed stays held, and later messages of the thread join it, until a flush or the thread's end.
// Buffers and indentation belong to one thread; the client list, counters and level are shared.
const int kBufferSize = logServer::s_bufferSize;
// The last index a newline may take when the buffer overflows.
const int kOverflowAt = kBufferSize - 2;
// Indentation: two blanks a level; deeper pushes are counted but not shown.
const int kIndentWidth = 2;
const int kMaxIndentLevels = 32;
// Longest thread name shown in a prefix.
const int kMaxNameInPrefix = 64;
const int kColorStackSize = 16;

// The three markers must stay consecutive and in the order of e_LogTypes: a flush finds the type
// by subtracting 17, so 18 gives type 1.
const char kMarkerError = 17;
const char kMarkerWarning = 18;
const char kMarkerInformation = 19;

// One per thread, from the system allocator.
struct ThreadLogBuffer {
  char text[kBufferSize];
  int length;
  int indentLevel;
  char indent[kMaxIndentLevels * kIndentWidth + 1];
};

void freeThreadBuffer(void* p);

// Never destroyed, so that logging keeps working while statics are torn down.
struct LogState {
  ThreadLocalStorage tsd{&freeThreadBuffer};
  // A flush takes logMutex first and clientMutex second; registering and unregistering take
  // clientMutex alone.
  Mutex logMutex;
  Mutex clientMutex;
  logClient* head = nullptr;
  logClient* tail = nullptr;
  std::atomic<int> counts[3] = {0, 0, 0};
};

LogState& logState() {
  static LogState* s = new LogState;
  return *s;
}

// The run-time level; kLevelUnread until the environment was read or a level set.
const int kLevelUnread = -100;
std::atomic<int> g_logLevel{kLevelUnread};

// Set while the calling thread flushes: a client that logs is ignored instead
// of rewriting the buffer being flushed.
thread_local bool t_inFlush = false;

// Null when thread storage is missing, when memory runs out, or when create is false and the
// thread has no buffer yet; callers must test for it.
ThreadLogBuffer* threadBuffer(bool create) {
  LogState& s = logState();
  if (!s.tsd.valid()) return nullptr;
  ThreadLogBuffer* b = static_cast<ThreadLogBuffer*>(s.tsd.get());
  if (b || !create) return b;
  b = static_cast<ThreadLogBuffer*>(std::malloc(sizeof(ThreadLogBuffer)));
  if (!b) return nullptr;
  b->text[0] = 0;
  b->length = 0;
  b->indentLevel = 0;
  b->indent[0] = 0;
  if (!s.tsd.set(b)) {
    std::free(b);
    return nullptr;
  }
  return b;
}

int currentLevel() {
  int level = g_logLevel.load(std::memory_order_relaxed);
  if (level == kLevelUnread) level = logServer::s_readLogLevel();
  return level;
}

// Builds one message into a thread's buffer; flushes at each form feed.
class BufferWriter {
public:
  // The prefix is built once per message, so all its lines carry the thread name and the
  // indentation in force when it was logged.
  BufferWriter(ThreadLogBuffer* b, int type, void (*flush)(const char*, int)) : m_b(b), m_flush(flush) {
    switch (type) {
      case logServer::LOG_ERROR: m_marker = kMarkerError; m_label = "^R[ ERROR ]^^ "; break;
      case logServer::LOG_WARNING: m_marker = kMarkerWarning; m_label = "^B[ Warning ]^^ "; break;
      case logServer::LOG_INFORMATION: m_marker = kMarkerInformation; m_label = " "; break;
      default: m_marker = ' '; m_label = " "; break;
    }
    int n = std::snprintf(m_prefix, sizeof m_prefix, "^D[^^ %.*s ^D]^^%s%s", kMaxNameInPrefix, Thread::getName(),
                          b->indent, m_label);
    m_prefixLength = n < 0 ? 0 : (n >= static_cast<int>(sizeof m_prefix) ? static_cast<int>(sizeof m_prefix) - 1 : n);
  }

  // For "a\nb\f" on an empty buffer this writes marker, prefix, a, newline, prefix, b, newline,
  // and then flushes. A message that finds an unfinished line continues it without a prefix.
  void write(const char* message) {
    const bool lineStart = m_b->length == 0 || m_b->text[m_b->length - 1] == '\n';
    putRaw(m_marker);
    if (lineStart) putPrefix();
    for (const char* p = message; *p; ++p) {
      char c = *p;
      if (c == '\n') {
        put('\n');
        // A newline that ends the message gets no prefix: the next message sees a line start and
        // writes its own.
        if (p[1]) putPrefix();
      } else if (c == '\f') {
        put('\n');
        flushBuffer();
        if (p[1]) {
          putRaw(m_marker);
          putPrefix();
        }
      } else if (c == kMarkerError || c == kMarkerWarning || c == kMarkerInformation) {
        put('?');  // a type marker belongs to the server alone
      } else {
        put(c);
      }
    }
  }

  // Ends the held text with a newline and flushes it (overflow, truncated
  // message, thread end).
  void flushHeld() {
    if (m_b->length == 0) return;
    if (m_b->text[m_b->length - 1] != '\n') m_b->text[m_b->length++] = '\n';
    flushBuffer();
  }

private:
  void flushBuffer() {
    m_b->text[m_b->length] = 0;
    m_flush(m_b->text, m_b->length);
    m_b->length = 0;
    m_b->text[0] = 0;
  }

  // The buffer is full: end it with a newline at the last position, flush it
  // and go on in a fresh line of the same message.
  void overflow() {
    m_b->text[m_b->length++] = '\n';
    flushBuffer();
    m_b->text[m_b->length++] = m_marker;
    std::memcpy(m_b->text + m_b->length, m_prefix, m_prefixLength);
    m_b->length += m_prefixLength;
  }

  // With a buffer of N bytes, text reaches index N-3 at most; the newline of an overflow takes N-2
  // and the closing zero N-1.
  void putRaw(char c) {
    if (m_b->length >= kOverflowAt) overflow();
    m_b->text[m_b->length++] = c;
  }

  void put(char c) {
    if (m_b->length >= kOverflowAt) overflow();
    m_b->text[m_b->length++] = c;
  }

  void putPrefix() {
    // overflow() already starts the fresh line with marker and prefix, so nothing more is added in
    // that case.
    if (m_b->length + m_prefixLength >= kOverflowAt) overflow();
    else {
      std::memcpy(m_b->text + m_b->length, m_prefix, m_prefixLength);
      m_b->length += m_prefixLength;
    }
  }

  ThreadLogBuffer* m_b;
  void (*m_flush)(const char*, int);
  char m_marker;
  const char* m_label;
  // The longest prefix fits: 6 + 64 for the name + 6 + 64 for the indentation + 16 for the warning
  // label make 156 characters.
  char m_prefix[256];
  int m_prefixLength;
};

// Thread exit without s_unregThread: flush what the thread still holds.
void freeThreadBuffer(void* p) {
  ThreadLogBuffer* b = static_cast<ThreadLogBuffer*>(p);
  if (!b) return;
  // s_unregThread finds the buffer through the slot, so it is put back there first; if that fails,
  // the held text is dropped.
  if (logState().tsd.set(b)) {
    logServer::s_unregThread();
  } else {
    std::free(b);
  }
}

int colourOfEscape(char c) {
  switch (c) {
    case 'L': return 0;
    case 'R': return 1;
    case 'G': return 2;
    case 'Y': return 3;
    case 'B': return 4;
    case 'P': return 5;
    case 'M': return 6;
    case 'C': return 7;
    case 'T': return 8;
    case 'W': return 9;
    case 'D': return logClient::COLOR_DEFAULT;
    default: return -2;
  }
}

}  // namespace

void logServer::s_processBuffer(int type, const logPlace* place, const char* format, va_list args) {
  if (type > s_maxLogLevel || !format) return;
  if (t_inFlush) return;
  ThreadLogBuffer* b = threadBuffer(true);
  if (!b) return;
  char work[kBufferSize];
  int at = 0;
  if (place) {
    int nameLength = 0;
    const char* name = s_placeName(place->function, &nameLength);
    at = std::snprintf(work, sizeof work, "%s:%d: %.*s(): ", place->file ? place->file : "?", place->line, nameLength,
                       name);
    if (at < 0) at = 0;
    if (at >= kBufferSize) at = kBufferSize - 1;
  }
  int n = std::vsnprintf(work + at, sizeof work - at, format, args);
  // n is the wanted length, so a total of kBufferSize is already cut: the closing zero needs the
  // last byte.
  bool cut = n < 0 || at + n >= kBufferSize;
  if (n < 0) work[at] = 0;
  work[kBufferSize - 1] = 0;
  BufferWriter writer(b, type, &logServer::s_flushMsgStream);
  writer.write(work);
  // The cut may have removed the closing form feed, so the message is flushed here instead of
  // waiting for a later one.
  if (cut) writer.flushHeld();
}

// Finds the qualified name in a full signature: "int ns::Foo<A, B>::run(int)" gives "ns::Foo<A,
// B>::run". start moves past each blank outside angle brackets, and the parenthesis of the
// parameters ends the name. The result points into function and is not zero-terminated at its end,
// so callers must use length.
const char* logServer::s_placeName(const char* function, int* length) {
  static const char kAnonClang[] = "(anonymous namespace)::";
  static const char kAnonGcc[] = "{anonymous}::";
  if (!function) {
    *length = 1;
    return "?";
  }
  const char* start = function;
  int angle = 0;
  const char* p = function;
  for (; *p; ++p) {
    const char c = *p;
    // Comes before the bracket tests so that the < of "operator<" is not counted as a template
    // bracket. The character before it must not belong to an identifier: "my_operator" does not
    // match.
    if (std::strncmp(p, "operator", 8) == 0 && (p == function || !(std::isalnum(static_cast<unsigned char>(p[-1])) || p[-1] == '_'))) {
      // An operator's own characters ("operator()", "operator<", "operator
      // bool") belong to its name, which ends at its parameters.
      p += 8;
      if (p[0] == '(' && p[1] == ')') p += 2;
      while (*p && *p != '(') ++p;
      break;
    }
    if (c == '<') {
      ++angle;
    } else if (c == '>') {
      if (angle > 0) --angle;
    } else if (c == ' ' && angle == 0) {
      start = p + 1;
    } else if (c == '(') {
      // This name holds a parenthesis and a blank that would end the name or move start, so it is
      // stepped over as a whole.
      if (std::strncmp(p, kAnonClang, sizeof kAnonClang - 3) == 0) {
        p += sizeof kAnonClang - 4;  // onto the closing parenthesis
        continue;
      }
      if (angle == 0) break;
    }
  }
  while (*start == '*' || *start == '&') ++start;  // of a return type ("const char *f()")
  if (std::strncmp(start, kAnonClang, sizeof kAnonClang - 1) == 0) start += sizeof kAnonClang - 1;
  else if (std::strncmp(start, kAnonGcc, sizeof kAnonGcc - 1) == 0) start += sizeof kAnonGcc - 1;
  *length = static_cast<int>(p - start);
  return start;
}

// Sends "^Rhot^^ x\n" as "hot" in colour 1, then " x" and the newline in the default colour. Both
// mutexes stay held to the end, so the output of two threads cannot mix within one buffer.
void logServer::s_flushMsgStream(const char* text, int length) {
  LogState& s = logState();
  MutexLock logLock(s.logMutex);
  MutexLock clientLock(s.clientMutex);
  t_inFlush = true;

  int stack[kColorStackSize];
  int depth = 0;     // index of the current colour
  int hidden = 0;    // pushes beyond the stack, matched by their own pops
  stack[0] = logClient::COLOR_DEFAULT;
  char run[kBufferSize];
  int runLength = 0;

  auto sendRun = [&]() {
    if (runLength == 0) return;
    run[runLength] = 0;
    for (logClient* c = s.head; c; c = c->m_next) c->_log(stack[depth], run);
    runLength = 0;
  };

  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c == kMarkerError || c == kMarkerWarning || c == kMarkerInformation) {
      e_LogTypes type = static_cast<e_LogTypes>(c - kMarkerError);
      for (logClient* cl = s.head; cl; cl = cl->m_next) cl->_setLogType(type);
      s.counts[type].fetch_add(1, std::memory_order_relaxed);
    } else if (c == '^') {
      if (i + 1 >= length) break;  // a caret at the very end is dropped
      char e = text[i + 1];
      // A caret before a line end or a type marker is dropped alone, so the
      // line end and the marker keep their meaning.
      if (e == '\n' || e == kMarkerError || e == kMarkerWarning || e == kMarkerInformation) continue;
      ++i;
      if (e == '^') {
        sendRun();
        // Hidden pushes are the newest, so they are popped first: after 17 pushes, 15 are stored
        // and 2 hidden, and the first two pops leave the colour alone. A pop with nothing pushed
        // is ignored.
        if (hidden > 0) --hidden;
        else if (depth > 0) --depth;
      } else {
        int colour = colourOfEscape(e);
        if (colour == -2) continue;  // unknown escape: both characters removed
        sendRun();
        if (depth + 1 < kColorStackSize) stack[++depth] = colour;
        else ++hidden;
      }
    } else if (c == '\n') {
      sendRun();
      for (logClient* cl = s.head; cl; cl = cl->m_next) cl->_log(stack[depth], "\n");
    } else {
      if (runLength < kBufferSize - 1) run[runLength++] = c;
    }
  }
  sendRun();
  for (logClient* cl = s.head; cl; cl = cl->m_next) cl->_flush();
  t_inFlush = false;
}

// Skips the run-time level; only the s_maxLogLevel test in s_processBuffer can drop it by type.
void logServer::s_logSpecial(e_LogTypes type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s_processBuffer(type, nullptr, format, args);
  va_end(args);
}

void logServer::s_logSpecial(e_LogTypes type, const logPlace& place, const char* format, ...) {
  va_list args;
  va_start(args, format);
  s_processBuffer(type, &place, format, args);
  va_end(args);
}

void logServer::s_logInformation(const logPlace& place, const char* format, ...) {
  if (currentLevel() < LEVEL_INFORMATION) return;
  va_list args;
  va_start(args, format);
  s_processBuffer(LOG_INFORMATION, &place, format, args);
  va_end(args);
}

void logServer::s_logWarning(const logPlace& place, const char* format, ...) {
  if (currentLevel() < LEVEL_WARNING) return;
  va_list args;
  va_start(args, format);
  s_processBuffer(LOG_WARNING, &place, format, args);
  va_end(args);
}

void logServer::s_logError(const logPlace& place, const char* format, ...) {
  if (currentLevel() < LEVEL_ERROR) return;
  va_list args;
  va_start(args, format);
  s_processBuffer(LOG_ERROR, &place, format, args);
  va_end(args);
}

void logServer::s_f_logInformation(bool enabled, const logPlace& place, const char* format, ...) {
  if (!enabled || currentLevel() < LEVEL_INFORMATION) return;
  va_list args;
  va_start(args, format);
  s_processBuffer(LOG_INFORMATION, &place, format, args);
  va_end(args);
}

void logServer::s_logPush() {
  ThreadLogBuffer* b = threadBuffer(true);
  if (!b) return;
  ++b->indentLevel;
  // At level 33 the indentation stays at 64 blanks while the count goes on, so that pops match.
  if (b->indentLevel <= kMaxIndentLevels) {
    int n = b->indentLevel * kIndentWidth;
    std::memset(b->indent, ' ', n);
    b->indent[n] = 0;
  }
}

void logServer::s_logPop() {
  ThreadLogBuffer* b = threadBuffer(false);
  if (!b || b->indentLevel == 0) return;
  --b->indentLevel;
  // From 33 to 32 the 64 blanks are already right; from 32 to 31 they shrink to 62.
  if (b->indentLevel < kMaxIndentLevels) {
    int n = b->indentLevel * kIndentWidth;
    std::memset(b->indent, ' ', n);
    b->indent[n] = 0;
  }
}

void logServer::s_f_logPush(bool enabled) {
  if (enabled) s_logPush();
}

void logServer::s_f_logPop(bool enabled) {
  if (enabled) s_logPop();
}

int logServer::s_logDepth() {
  ThreadLogBuffer* b = threadBuffer(false);
  return b ? b->indentLevel : 0;
}

// Counts type markers as they are flushed, so text still held in a thread's buffer is not
// included.
int logServer::s_logCount(e_LogTypes type) {
  if (type < LOG_ERROR || type > LOG_INFORMATION) return 0;
  return logState().counts[type].load(std::memory_order_relaxed);
}

void logServer::s_logResetCounts() {
  for (auto& c : logState().counts) c.store(0, std::memory_order_relaxed);
}

// Adds at the tail, so clients are called in the order they registered; a client already listed is
// left where it is.
void logServer::s_regLogClient(logClient* client) {
  if (!client) return;
  LogState& s = logState();
  MutexLock lock(s.clientMutex);
  for (logClient* c = s.head; c; c = c->m_next)
    if (c == client) return;
  client->m_next = nullptr;
  if (s.tail) s.tail->m_next = client;
  else s.head = client;
  s.tail = client;
  client->m_registered = true;
}

// Waits for clientMutex, which a flush holds throughout: once this returns, no flush is still
// calling the client.
void logServer::s_unregLogClient(logClient* client) {
  if (!client) return;
  LogState& s = logState();
  MutexLock lock(s.clientMutex);
  logClient* prev = nullptr;
  for (logClient* c = s.head; c; prev = c, c = c->m_next) {
    if (c != client) continue;
    if (prev) prev->m_next = c->m_next;
    else s.head = c->m_next;
    if (s.tail == c) s.tail = prev;
    break;
  }
  client->m_next = nullptr;
  client->m_registered = false;
}

// Returns -1 without thread storage, 0 when the thread has no buffer, 1 when its buffer was freed.
int logServer::s_unregThread() {
  LogState& s = logState();
  if (!s.tsd.valid()) return -1;
  ThreadLogBuffer* b = static_cast<ThreadLogBuffer*>(s.tsd.get());
  if (!b) return 0;
  if (b->length > 0 && !t_inFlush) {
    // flushHeld adds no marker or prefix, so the type given here has no effect: the held text
    // carries its own.
    BufferWriter writer(b, LOG_INFORMATION, &logServer::s_flushMsgStream);
    writer.flushHeld();
  }
  // Cleared before the free, so that later logging on this thread makes a new buffer instead of
  // finding the freed one.
  s.tsd.set(nullptr);
  std::free(b);
  return 1;
}

// Accepts a whole name or digit in any case; on failure *level keeps its value, which
// s_readLogLevel relies on for its default.
bool logServer::s_parseLogLevel(const char* text, int* level) {
  if (!text || !level) return false;
  static const struct {
    const char* name;
    int level;
  } kNames[] = {{"none", LEVEL_NONE},     {"0", LEVEL_NONE},    {"error", LEVEL_ERROR},
                {"1", LEVEL_ERROR},       {"warning", LEVEL_WARNING}, {"2", LEVEL_WARNING},
                {"info", LEVEL_INFORMATION}, {"3", LEVEL_INFORMATION}};
  for (const auto& n : kNames) {
    if (strcasecmp(text, n.name) == 0) {
      *level = n.level;
      return true;
    }
  }
  return false;
}

int logServer::s_readLogLevel() {
  int level = LEVEL_WARNING;
  const char* env = std::getenv("TARNWICK_LOG");
  if (env && *env) s_parseLogLevel(env, &level);
  g_logLevel.store(level, std::memory_order_relaxed);
  return level;
}

void logServer::s_setLogLevel(int level) {
  if (level < LEVEL_NONE) level = LEVEL_NONE;
  if (level > LEVEL_INFORMATION) level = LEVEL_INFORMATION;
  g_logLevel.store(level, std::memory_order_relaxed);
}

int logServer::s_getLogLevel() { return currentLevel(); }
