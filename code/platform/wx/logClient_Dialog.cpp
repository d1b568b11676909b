// The log window client: lines queued under a mutex by the flushing thread,
// shown by the dialog's thread in the log's colours.
#include "platform/wx/logClient_Dialog.h"

#include <cstring>

#include "platform/memory/MemoryManager.h"
#include "platform/wx/Font.h"
#include "platform/wx/RichEditControl.h"

// Shows log output in a dialog while letting other threads write to it. _log and _flush copy each
// run into a linked queue under m_queueMutex; _update, on the dialog's thread, detaches the whole
// queue and feeds it to the rich-edit control. The control and font are created in _onInitDialog,
// and the font is rebuilt from _update when its height or face differs from what was last built.
HX_CLASS_IMPL_EX(logClient_Dialog, "logClient_Dialog", nullptr, &wx::DialogModeless::s_typeInfo, HX_ALLOC, 0) {
  // name          member           set function                        default
  REG_VALUE_SET("FontHeight",    m_fontHeight,    &logClient_Dialog::setFontHeight, 15.0f); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("FontFace",      m_fontFace,      &logClient_Dialog::setFontFace,   "Consolas"); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("WaitForLogger",     m_waitForLogger, false);                            REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_FLAG("Minimized", VALUE_FLAG_SETTING, true);
  REG_VALUE_FLAG("Alpha", VALUE_FLAG_SETTING, true);
  // These two maps fill m_richEdit and m_font when a matching child is added; no code below
  // assigns them, yet it uses them right after adding the child.
  REG_CHILD_MAP(nullptr, m_richEdit);
  REG_CHILD_MAP(nullptr, m_font);
}

// One queued run: its colour and a copy of at most 4095 characters.
struct logClient_Dialog::Node {
  int colour;
  Node* next;
  char text[1];
};

logClient_Dialog::logClient_Dialog()
    : m_fontHeight(15.0f),
      m_fontFace{},
      m_waitForLogger(false),
      m_richEdit(nullptr),
      m_font(nullptr),
      m_builtHeight(15.0f),
      m_builtFace{},
      m_lineCount(0),
      m_head(nullptr),
      m_tail(nullptr) {
  m_defaultColor = 10;
  _setName("Logger");
  std::strcpy(m_fontFace, "Consolas");
  std::strcpy(m_builtFace, m_fontFace);
  // Registering comes last because the log may call _log from then on, and the fields must be
  // ready.
  _reg();
}

logClient_Dialog::~logClient_Dialog() {
  // Unregister before emptying the queue, so the log no longer holds this client while its nodes
  // are freed.
  _unreg();
  MutexLock lock(m_queueMutex);
  while (Node* n = m_head) {
    m_head = n->next;
    MemoryManager::Free(MEM_SYSTEM, n);
  }
  m_tail = nullptr;
}

void logClient_Dialog::_queue(int colour, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > kMaxText) n = kMaxText;
  // Node already has one character for the terminator, so n more are enough: "hello" needs
  // sizeof(Node) + 5 and its zero lands in text[5]. Copying happens before the lock, which then
  // covers just the linking.
  Node* node = static_cast<Node*>(MemoryManager::Alloc(MEM_SYSTEM, sizeof(Node) + n));
  if (!node) return;
  node->colour = colour == COLOR_DEFAULT ? m_defaultColor : colour;
  node->next = nullptr;
  if (n) std::memcpy(node->text, text, n);
  node->text[n] = 0;
  MutexLock lock(m_queueMutex);
  if (m_tail) m_tail->next = node;
  else m_head = node;
  m_tail = node;
}

void logClient_Dialog::_log(int colour, const char* text) {
  if (getModelessState() != wx::MODELESS_RUNNING) return;
  _queue(colour, text);
}

void logClient_Dialog::_flush() {
  if (getModelessState() != wx::MODELESS_RUNNING) return;
  // The form feed is a marker queued in order with the text, so _update scrolls only after showing
  // the runs before it.
  _queue(COLOR_DEFAULT, "\f");
}

int logClient_Dialog::getQueuedCount() {
  MutexLock lock(m_queueMutex);
  int count = 0;
  // Counts nodes, flush markers included, so the result differs from the number of text lines.
  for (Node* n = m_head; n; n = n->next) ++count;
  return count;
}

bool logClient_Dialog::setFontHeight(float height) {
  // Only stored here; _update notices the difference from m_builtHeight and rebuilds the font.
  m_fontHeight = height;
  return true;
}

bool logClient_Dialog::setFontFace(const char* face) {
  if (face != m_fontFace) {
    size_t n = face ? std::strlen(face) : 0;
    if (n > kFaceSize - 1) n = kFaceSize - 1;
    // memmove, because face may point into m_fontFace itself. Names are cut to 63 characters, and
    // null gives an empty name.
    if (n) std::memmove(m_fontFace, face, n);
    m_fontFace[n] = 0;
  }
  return true;
}

void logClient_Dialog::_buildFont() {
  if (!m_font) {
    wx::Font* font = new wx::Font();
    if (!font) return;
    if (!_addChild(font, nullptr)) {
      font->destroy();
      return;
    }
  }
  m_font->setHintPitchFixed(true);
  m_font->setFontName(m_fontFace);
  m_font->setHeight(m_fontHeight);
  m_font->create();
  // Remember what was built, otherwise _update would rebuild the font on each call.
  m_builtHeight = m_fontHeight;
  std::memcpy(m_builtFace, m_fontFace, sizeof(m_builtFace));
  if (m_richEdit) m_richEdit->setFont(m_font);
}

bool logClient_Dialog::_onInitDialog(wx::EventInitDialog_t*) {
  if (!m_richEdit) {
    wx::RichEditControl* control = new wx::RichEditControl();
    if (!control) return false;
    // The control is not realised yet, so these calls only store; addControl then realises it if
    // the dialog already is.
    control->setReadonly(true);
    control->setMultiline(true);
    control->setJustification(wx::RICHEDIT_LEFT);
    control->setDimensions({100.0f, 100.0f});
    control->setBorder(true);
    control->setHorzScrollbars(true);
    control->setVertScrollbars(true);
    if (!addControl(control)) {
      control->destroy();
      return false;
    }
  }
  _buildFont();
  m_richEdit->setBgColor(0, 0, 32);
  fitToClientRect(m_richEdit);
  m_richEdit->setBold(false);
  m_richEdit->setCaretToEnd();
  setResizable(true);
  setAlpha(0.9f);
  return true;
}

bool logClient_Dialog::_onSize(wx::EventSize_t*) {
  if (m_richEdit && !isMinimized()) fitToClientRect(m_richEdit);
  return true;
}

bool logClient_Dialog::_onClose(wx::EventClose_t*) {
  // Replaces the posted close request: the dialog is minimised and stays alive to receive more
  // lines.
  minimize();
  return true;
}

bool logClient_Dialog::_update() {
  if (m_font && (m_builtHeight != m_fontHeight || std::strcmp(m_builtFace, m_fontFace) != 0)) _buildFont();
  Node* list;
  {
    MutexLock lock(m_queueMutex);
    list = m_head;
    // Head and tail are cleared together; a stale tail would make _queue append to a node freed
    // below. The detached list belongs to this call, so it is shown without holding the lock.
    m_head = m_tail = nullptr;
  }
  while (Node* n = list) {
    list = n->next;
    if (n->text[0] == '\f' && n->text[1] == 0) {
      if (m_richEdit) m_richEdit->scrollToLine(m_lineCount.load(std::memory_order_relaxed));
    } else {
      // Line ends are counted even without a control: "a\nb\n" adds 2. The total is the line that
      // the next marker scrolls to.
      for (const char* p = n->text; *p; ++p)
        if (*p == '\n') m_lineCount.fetch_add(1, std::memory_order_relaxed);
      if (m_richEdit) {
        // A colour outside the table falls back to COLOR_BACKGROUND instead of indexing past
        // s_colors. The casts below drop fractions, so a component of 0.5 becomes 127.
        const int c = (n->colour >= 0 && n->colour < COLOR_COUNT) ? n->colour : COLOR_BACKGROUND;
        m_richEdit->setCaretToEnd();
        m_richEdit->setColor(static_cast<unsigned char>(s_colors[c][0] * 255.0f),
                             static_cast<unsigned char>(s_colors[c][1] * 255.0f),
                             static_cast<unsigned char>(s_colors[c][2] * 255.0f));
        m_richEdit->addText(n->text);
      }
    }
    MemoryManager::Free(MEM_SYSTEM, n);
  }
  return true;
}
