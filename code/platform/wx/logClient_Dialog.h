// A log client that is also a modeless dialog: the log's lines, queued by
// whatever thread flushes them, are shown by the dialog's own thread in a
// read-only rich-edit control in the log's colours.
#pragma once

#include <atomic>

#include "platform/log/logClient.h"
#include "platform/wx/DialogModeless.h"
#include "platform_linux/Mutex.h"

namespace wx {
class Font;
class RichEditControl;
}  // namespace wx

class logClient_Dialog : public wx::DialogModeless, public logClient {
  WX_CLASS(logClient_Dialog)
public:
  enum { kFaceSize = 64, kMaxText = 4095 };

  // Registers as a client; named "Logger", default colour 10, height 15, "Consolas".
  logClient_Dialog();
  // Unregisters and frees the queued lines.
  ~logClient_Dialog() override;

  // Queues the run while the dialog runs (-1 takes the default colour).
  void _log(int colour, const char* text) override;
  // Queues a line end (scrolls the view).
  void _flush() override;

  // Builds the control and the font.
  bool _onInitDialog(wx::EventInitDialog_t*) override;
  bool _onSize(wx::EventSize_t*) override;
  // Closing the window minimises it.
  bool _onClose(wx::EventClose_t*) override;
  bool _onContextMenu(wx::EventContextMenu_t*) override { return false; }
  bool _onCommand(wx::EventCommand_t*) override { return true; }
  // The log window's defaults: no full screen, no move or resize lock.
  bool isFullscreen() const override { return false; }
  void _setFullscreenFlag(bool) override {}
  void _setMoveLockFlag(bool) override {}
  void _setResizeLockFlag(bool) override {}
  bool _isMoveLockSet() const override { return false; }
  bool _isResizeLockSet() const override { return false; }
  // Rebuilds the font when its values changed, then shows the queued lines.
  bool _update() override;

  bool setFontHeight(float height);
  bool setFontFace(const char* face);
  float getFontHeight() const { return m_fontHeight; }
  const char* getFontFace() const { return m_fontFace; }
  bool getWaitForLogger() const { return m_waitForLogger; }
  // Lines counted so far and lines queued (diagnostics and tests; any thread).
  unsigned int getLineCount() const { return m_lineCount.load(std::memory_order_relaxed); }
  int getQueuedCount();

private:
  struct Node;
  void _queue(int colour, const char* text);
  void _buildFont();

  float m_fontHeight;
  char m_fontFace[kFaceSize];
  bool m_waitForLogger;
  wx::RichEditControl* m_richEdit;
  wx::Font* m_font;
  float m_builtHeight;
  char m_builtFace[kFaceSize];
  std::atomic<unsigned int> m_lineCount;  // written by the dialog's thread only
  Node* m_head;
  Node* m_tail;
  Mutex m_queueMutex;
};
