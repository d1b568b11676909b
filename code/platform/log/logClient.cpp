// The abstract log client and the file, HTML and standard-error clients.
#include "platform/log/logClient.h"

// Writes the server's colour runs to a stream, as plain text or as HTML. A client registers once
// its stream is ready and unregisters before the stream is closed, since another thread's flush
// may call a registered client at any moment. The HTML client looks up run colours in this table
// and leaves opening and closing the stream to the file client.
const float logClient::s_colors[logClient::COLOR_COUNT][3] = {
    {0.0f, 0.0f, 0.0f},     // 0 black
    {1.0f, 0.0f, 0.0f},     // 1 red
    {0.0f, 1.0f, 0.0f},     // 2 green
    {1.0f, 1.0f, 0.0f},     // 3 yellow
    {0.0f, 0.0f, 1.0f},     // 4 blue
    {0.4f, 0.0f, 0.6f},     // 5 purple
    {1.0f, 0.0f, 1.0f},     // 6 magenta
    {0.0f, 1.0f, 1.0f},     // 7 cyan
    {0.0f, 0.5f, 0.5f},     // 8 teal
    {1.0f, 1.0f, 1.0f},     // 9 white
    {0.64f, 0.64f, 0.64f},  // 10 grey, the HTML background
};

namespace {

// Expects 0 to 1 and drops the fraction: 0.5 gives 127 and 0.64 gives 163.
unsigned char colourByte(float component) { return static_cast<unsigned char>(component * 255.0f); }

bool validColour(int colour) { return colour >= 0 && colour < logClient::COLOR_COUNT; }

}  // namespace

logClient::logClient() : m_defaultColor(0), m_next(nullptr), m_registered(false) {}

// Derived parts are gone by now, so derived classes must unregister in their own destructors; this
// call then does nothing.
logClient::~logClient() { logClient::_unreg(); }

void logClient::_reg() {
  if (!m_registered) logServer::s_regLogClient(this);
}

void logClient::_unreg() {
  if (m_registered) logServer::s_unregLogClient(this);
}

void logClient::_setLogType(logServer::e_LogTypes) {}

logClient_File::logClient_File(const char* path, const char* fallback, bool reg) : m_file(nullptr) {
  if (path) m_file = std::fopen(path, "w+");
  if (!m_file && fallback) m_file = std::fopen(fallback, "w+");
  if (m_file && reg) _reg();
}

logClient_File::logClient_File(FILE* stream) : m_file(stream) {}

logClient_File::~logClient_File() {
  // Unregistering waits for a flush in progress, so no client call can meet the closed stream.
  logClient::_unreg();
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

void logClient_File::_flush() {
  if (m_file) std::fflush(m_file);
}

void logClient_File::_log(int, const char* text) {
  if (m_file && text) std::fputs(text, m_file);
}

// Passes false so that the base does not register: the page header must be written before the
// first run arrives.
logClient_HTML::logClient_HTML(const char* path) : logClient_File(path, "logger.html", false) {
  for (int i = 0; i < 3; ++i) m_background[i] = colourByte(s_colors[COLOR_BACKGROUND][i]);
  if (m_file) {
    std::fprintf(m_file, "<BODY BGCOLOR=#%02X%02X%02X><NOBR><PRE>", m_background[0], m_background[1], m_background[2]);
    int c = validColour(m_defaultColor) ? m_defaultColor : 0;
    std::fprintf(m_file, "<FONT FACE='Monaco' SIZE='2' COLOR=#%02X%02X%02X>", colourByte(s_colors[c][0]),
                 colourByte(s_colors[c][1]), colourByte(s_colors[c][2]));
  }
  _reg();
}

// Unregistering first keeps runs from following the closing tags; the base destructor closes the
// stream afterwards.
logClient_HTML::~logClient_HTML() {
  logClient::_unreg();
  if (m_file) std::fputs("</FONT>\n</PRE></NOBR></BODY>", m_file);
}

// Log texts are plain text: the HTML specials are escaped so that a message
// can never break the page.
void logClient_HTML::writeText(const char* text) {
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '<': std::fputs("&lt;", m_file); break;
      case '>': std::fputs("&gt;", m_file); break;
      case '&': std::fputs("&amp;", m_file); break;
      default: std::fputc(*p, m_file); break;
    }
  }
}

void logClient_HTML::_log(int colour, const char* text) {
  if (!m_file || !text) return;
  // The default colour, -1, lands here: the text takes the font opened in the constructor.
  if (!validColour(colour)) {
    writeText(text);
    return;
  }
  std::fprintf(m_file, "<FONT COLOR=#%02X%02X%02X>", colourByte(s_colors[colour][0]), colourByte(s_colors[colour][1]),
               colourByte(s_colors[colour][2]));
  writeText(text);
  std::fputs("</FONT>", m_file);
}

logClient_stderr::logClient_stderr() : logClient_File(stderr) { _reg(); }

logClient_stderr::~logClient_stderr() {
  logClient::_unreg();
  m_file = nullptr;  // the standard error stream is not ours to close
}
