// The program's folders and the user's language: the bundle (working
// directory), the documents and temporary folders, the preferred language.
//
// The bundle is the folder that contains data/: engine paths such as
// "data/app.gvf" are relative to it. It is found, in this order:
//   1. TARNWICK_DATA: names the data folder itself; the bundle is its parent
//      (so the folder should be called "data").
//   2. The executable's folder, when it holds data/.
//   3. A parent of the executable's folder holding data/ and CMakeLists.txt
//      (an executable inside a build folder of the source tree).
//   4. The source tree the program was built from, whose path the build
//      compiles in (a build folder outside the source tree).
// The documents folder is $XDG_DATA_HOME/tarnwick/ (default
// ~/.local/share/tarnwick/), the temporary folder $XDG_CACHE_HOME/tarnwick/
// (default ~/.cache/tarnwick/); both are created and end with "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum { IPHONE_PATH_SIZE = 512, IPHONE_PATH_DOCUMENTS = 0, IPHONE_PATH_TEMPORARY = 1 };

// The documents folder, then the temporary folder, each ending with "/".
extern char g_iPhone_Paths[2][IPHONE_PATH_SIZE];

// A path the user gave, made absolute against the working directory as it
// is now (a program resolves its options before it enters the bundle, so
// "out.png" lands where it was run). Absolute and empty paths, and any path
// when the working directory cannot be read, come back as they are.
std::string iphone_absolutePath(const std::string& path);
// Makes the bundle the working directory. False (working directory left,
// error logged) when no bundle is found or it cannot be entered.
bool iphone_fixWorkingDir();
// Absolute path of the bundle found by the last successful
// iphone_fixWorkingDir, empty before.
const char* iphone_getBundlePath();
// Rules 2 to 4 for an executable at exePath (null: rule 4 alone): the bundle
// into out; false when none is found.
bool iphone_findBundleFrom(const char* exePath, char* out, size_t size);
// The source tree compiled in for rule 4, "" when the build gave none.
const char* iphone_sourceBundlePath();
// Fills and creates both user folders. A folder whose path would not fit its
// 512-byte buffer, or that cannot be created, is refused: false, error logged,
// and its buffer is left as it was.
bool iphone_setupUserDirectories();
// The preferred language as four ASCII characters, the first in the highest
// byte: "fr  " for French, "zh  " traditional and "cn  " simplified Chinese,
// "en  " for the C locale, four blanks when nothing is recognised. Read from
// LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG: the first one set.
uint32_t iphone_getCurrentLanguage();
// The mapping of one locale text ("fr_FR.UTF-8", "zh-Hant", "C") to its code.
uint32_t iphone_languageCode(const char* locale);
