// The clipboard: there is none on this platform, so every operation is empty.
#pragma once

class Clipboard {
public:
  static bool Lock() { return true; }
  static void Unlock() {}
  static void Clear() {}
  // UTF-16 texts; nothing is read or written: 0.
  static int GetContents(unsigned short** text, int size);
  static int AddContents(const unsigned short* text);
};
