// gvfconv: data files from text to binary and back, and a validate mode that
// reports every error with its file and line.
#include <cstdio>
#include <cstring>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvConvert.h"
#include "../tool_help.h"

namespace {

void usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: gvfconv [-t | -b] IN OUT   convert (default: into the form IN is not in)\n"
               "       gvfconv -v FILE...        validate, reporting every error\n"
               "  -t  write the text form   -b  write the binary form\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (twToolAsksForHelp(argc, argv)) {
    usage(stdout);
    return 0;
  }
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  Namespace::initialize();
  if (!File::initialize(false) || !gvFile::Initialize()) {
    std::fprintf(stderr, "gvfconv: cannot start the file layer\n");
    return 2;
  }
  // The exit code is 0 for success, 1 when a file fails to convert or validate and 2 for wrong
  // usage; a failed start above also returns 2.
  int result = 0;
  int first = 1;
  gvConvert::e_Form form = gvConvert::FORM_OTHER;
  bool validate = false;
  // A lone "-" stops the scan, because its second character is the terminator, and so counts as a
  // file name. When -t and -b are both given, the later one wins.
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != 0; ++first) {
    if (std::strcmp(argv[first], "-t") == 0) form = gvConvert::FORM_TEXT;
    else if (std::strcmp(argv[first], "-b") == 0) form = gvConvert::FORM_BINARY;
    else if (std::strcmp(argv[first], "-v") == 0) validate = true;
    else if (std::strcmp(argv[first], "--") == 0) { ++first; break; }
    else {
      // Leaves the loop with result 2 instead of returning, so the work below is skipped and the
      // two shutdown calls still run.
      usage();
      result = 2;
      break;
    }
  }
  if (result == 0) {
    if (validate) {
      if (first >= argc) {
        usage();
        result = 2;
      }
      // Goes on after a bad file, so one run covers the whole list; a later good file does not
      // reset result to 0.
      for (int i = first; i < argc; ++i) {
        const bool ok = gvConvert::validate(argv[i]);
        std::printf("%s: %s\n", argv[i], ok ? "ok" : "errors");
        if (!ok) result = 1;
      }
    } else if (argc - first != 2) {
      usage();
      result = 2;
    } else if (!gvConvert::convert(argv[first], argv[first + 1], form)) {
      result = 1;
    }
  }
  // Reverse order of the start above: gvFile came up after File, so it goes down first.
  gvFile::Shutdown();
  File::shutdown();
  return result;
}
