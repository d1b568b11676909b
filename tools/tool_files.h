// Shared by the command-line tools that write generated files: reading a
// whole file and making the folders of a path.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

// Reads a whole file into bytes; false when it cannot be read.
inline bool twToolReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

// Makes every folder of a file's path (those that exist stay).
inline void twToolMakeFolders(const std::string& path) {
  for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1))
    ::mkdir(path.substr(0, i).c_str(), 0755);
}
