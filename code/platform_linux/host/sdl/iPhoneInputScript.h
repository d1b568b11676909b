// Timed input for the windowed host (`--input SCRIPT`): each line's events
// are pushed into SDL's own queue just before its frame runs, so they take
// the same road as the player's. Lines ('#' starts a comment):
//   FRAME touch began|moved|ended X Y [taps N]   the left mouse button (points)
//   FRAME wheel V                                 V wheel notches at the pointer
//   FRAME key NAME press|release                  an SDL key name ("Left Ctrl", "F9")
//   FRAME type "TEXT"                             typed text (UTF-8)
//   FRAME paste "TEXT"                            the clipboard holds TEXT, then Ctrl+V
//   FRAME backspace | FRAME return                the editing keys
//   FRAME screenshot PATH                         that frame's picture as PNG
//   FRAME quit                                    the window is closed
// Points are the 480 by 320 picture's, mapped to the window through its
// placement when pushed, so a script works at every scale. Frames count
// from 1 (the launch frame).
#pragma once

#include <string>
#include <vector>

class iPhoneInputScript {
public:
  struct Line {
    unsigned frame = 0;
    std::string kind;    // touch, wheel, key, type, paste, backspace, return, screenshot, quit
    std::string detail;  // phase, key name, text or path
    float x = 0.0f, y = 0.0f;
    int taps = 1;
    int value = 0;       // wheel notches; key: 1 press, 0 release
  };

  // Parses a script; false with "line N: fault" in error.
  bool parse(const std::string& text, std::string& error);
  // Reads and parses a file; false with "PATH:N: fault" (or the read error).
  bool load(const char* path, std::string& error);
  const std::vector<Line>& lines() const { return m_lines; }

  // Pushes the events of the lines for that frame (and any earlier ones not
  // pushed yet).
  void pushFrame(unsigned frame);
  // False once an event could not be pushed.
  bool ok() const { return m_ok; }

private:
  void push(const Line& line);

  std::vector<Line> m_lines;
  size_t m_next = 0;
  float m_lastX = 0.0f, m_lastY = 0.0f;  // the pointer (window coordinates)
  int m_mods = 0;                        // modifiers held by "key" lines
  bool m_ok = true;
};
