// The more-games page.
#include "game/window/vanto_moregameswindow.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/app/Application.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"
#include "platform/object/objVariable.h"
#include "platform_linux/Platform.h"

// Fills a scrolling page with one panel for each game in a set file and opens the selected game's
// address. SetupWindow loads the set and starts a loader thread, which copies each node into a
// record and queues it. On the frame thread, _update takes one record at a time, builds its panel
// and attaches it. The thread reads m_set without a lock, so it must be joined before the set is
// destroyed or replaced. SelectGame reads the address back from a variable stored in the panel.
HX_NAMESPACE_DEFINE(Vanto)

namespace Vanto {

HX_CLASS_IMPL_EX(MoreGamesSet, "MoreGamesSet", &Vanto::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Vanto::MoreGamesSet::Node", CHILD_FILTER_ALLOW);
}

// name                 member
HX_CLASS_IMPL_EX(MoreGamesSet::Node, "Node", &MoreGamesSet::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE ("Graphic",     m_graphic);
  REG_VALUE("Description", m_description);
  REG_VALUE("URL",         m_url);
  REG_VALUE("ButtonText",  m_buttonText);
}

HX_CLASS_IMPL_EX(MoreGamesWindow, "MoreGamesWindow", &Vanto::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("SetupWindow", StateEvent, &MoreGamesWindow::SetupWindow);
  REG_EVENT_FUNC("SelectGame", StateEvent, &MoreGamesWindow::SelectGame);
}

float MoreGamesWindow::s_nodePause = 0.1f;

MoreGamesSet::Node::~Node() {
  MemoryManager::Free(MEM_MAIN, m_description);
  MemoryManager::Free(MEM_MAIN, m_url);
  MemoryManager::Free(MEM_MAIN, m_buttonText);
}

// The strings are this record's own copies, made by _enqueueNode in the same memory category they
// are freed from here.
MoreGamesWindow::QueuedPanel::~QueuedPanel() {
  MemoryManager::Free(MEM_TEMP, description);
  MemoryManager::Free(MEM_TEMP, url);
  MemoryManager::Free(MEM_TEMP, buttonText);
}

MoreGamesWindow::~MoreGamesWindow() {
  // Joins the thread first, because it may still be walking the children of m_set.
  m_loader.reset();
  if (m_set) m_set->destroy();
  m_set = nullptr;
}

e_evResult MoreGamesWindow::SetupWindow(const StateEvent* ev) {
  objVariable* fileVar = ev && ev->step ? ev->step->getVariable("MoreGamesFile") : nullptr;
  HX_FILE_REF file = kNoFile;
  // getFile is reached only for a single file value; otherwise the page keeps what it already
  // shows.
  if (!fileVar || fileVar->value().getType() != VAL_FILE || fileVar->value().getCount() != 1 ||
      !fileVar->getFile(file))
    return EV_RESULT_HANDLED;
  m_setFile = file;
  m_panels = Tarnwick::GameWindow::find<uiContainer>(this, "...Panels");
  if (!m_panels) {
    TW_LOG_ERROR("Failed to find the set frame.\f");
    return EV_RESULT_HANDLED;
  }
  m_scrollGroup = static_cast<uiScrollGroup*>(_find(&uiScrollGroup::s_typeInfo, this, nullptr));
  if (!m_scrollGroup) {
    TW_LOG_ERROR("Failed to find the scroll group.\f");
    return EV_RESULT_HANDLED;
  }
  // Must come before the old set is destroyed: the thread walks that set. It also drops queued
  // records, so no panel of the old set turns up among the new ones.
  m_loader.reset();
  while (objNode* item = m_panels->_find(&uiScrollGroupItem::s_typeInfo)) item->destroy();
  if (m_set) m_set->destroy();
  m_set = hxCast<MoreGamesSet>(objSerial::_load(m_setFile, &MoreGamesSet::s_typeInfo));
  if (!m_set) {
    const char* name = File::getFilename(m_setFile);
    TW_LOG_ERROR("Failed to load more games set '%s'.\f", name ? name : "");
    return EV_RESULT_HANDLED;
  }
  // Started last, once m_set is in place, since the thread reads it straight away.
  m_loader.start(&MoreGamesWindow::_sc_refreshThreadCb, this);
  return EV_RESULT_HANDLED;
}

// Runs on the loader thread and touches no interface elements, only the set and the queue.
int MoreGamesWindow::_sc_refreshThreadCb(void* window) {
  MoreGamesWindow* self = static_cast<MoreGamesWindow*>(window);
  for (objNode* c = self->m_set ? self->m_set->getChildren() : nullptr; c; c = c->getNext()) {
    if (const MoreGamesSet::Node* node = hxCast<MoreGamesSet::Node>(c)) self->_enqueueNode(node);
    // Tested on both sides of the pause: a stop that has already come skips the sleep, and one
    // that comes during it ends the walk before another node is read. A join therefore waits for
    // about one pause at most, besides the copying of a node.
    if (self->m_loader.stopRequested()) break;
    Platform::Sleep(s_nodePause);
    if (self->m_loader.stopRequested()) break;
  }
  return 0;
}

// Copies the strings, so a queued record does not depend on the node's memory. Nothing in the
// record may change after append, as the frame thread can take and delete it at once.
void MoreGamesWindow::_enqueueNode(const MoreGamesSet::Node* node) {
  QueuedPanel* record = new QueuedPanel;
  record->graphic = node->m_graphic;
  record->description = ValueData::dupUtf16(node->m_description, MEM_TEMP);
  record->url = ValueData::dupString(node->m_url, MEM_TEMP);
  record->buttonText = ValueData::dupUtf16(node->m_buttonText, MEM_TEMP);
  m_loader.append(record);
}

uiScrollGroupItem* MoreGamesWindow::_buildPanel(const QueuedPanel& record) const {
  static const unsigned short kEmpty[] = {0};
  uiScrollGroupItem* panel = new uiScrollGroupItem;
  panel->setStyle(Tarnwick::RuntimeStyle::kSlidePanelHidden);
  uiSprite* picture = new uiSprite;
  picture->setSprite(record.graphic);
  picture->setPosition({0.5f, 0.0f, 0.0f});
  picture->setFlag(uiElement::LAYOUT_POS_X_REL | uiElement::LAYOUT_ANCHOR_X_REL, true);
  picture->setAnchorPoint({0.5f, 0.0f});
  uiText* description = new uiText;
  description->setStyle(Tarnwick::RuntimeStyle::kTextMoreGames);
  description->setText(record.description ? record.description : kEmpty);
  // The address travels with the panel as a string variable, which is where SelectGame looks for
  // it.
  objVariable* url = new objVariable;
  ValueType t(VAL_STRING, 0);
  url->value().setup(&t, MEM_OBJECT);
  url->value().data.data.str = ValueData::dupString(record.url ? record.url : "", MEM_OBJECT);
  // The chain stops at the first refusal, so later pieces may never have been offered; the
  // clean-up tells them apart by their missing parent.
  const bool ok = panel->_addChild(picture, panel->getLastChild()) &&
                  panel->_addChild(description, panel->getLastChild()) && panel->addVariable(url);
  if (!ok) {
    // Children the panel refused are still ours.
    if (!picture->getParent()) picture->destroy();
    if (!description->getParent()) description->destroy();
    if (!url->getParent()) delete url;
    panel->destroy();
    return nullptr;
  }
  return panel;
}

void MoreGamesWindow::_processQueue() {
  // take() hands over ownership, so the record is deleted below whether or not a panel came of it.
  QueuedPanel* record = m_loader.take();
  if (!record) return;
  uiScrollGroupItem* panel = m_panels ? _buildPanel(*record) : nullptr;
  if (panel && !m_panels->_addChild(panel, m_panels->getLastChild())) {
    panel->destroy();
    panel = nullptr;
  }
  // _buildPanel adds no button, so one is looked for only after the panel is attached. Without a
  // button, a label or a text, the panel stays as it is.
  if (panel && record->buttonText && *record->buttonText) {
    uiButton* button = static_cast<uiButton*>(panel->_find(&uiButton::s_typeInfo, panel, nullptr));
    uiText* label = button ? static_cast<uiText*>(button->_find(&uiText::s_typeInfo, button, nullptr)) : nullptr;
    if (label) label->setText(record->buttonText);
  }
  delete record;
}

bool MoreGamesWindow::_update(float seconds) {
  _processQueue();
  // Joining a finished thread leaves its records in the queue. If ten are still waiting, the next
  // ten frames go on attaching them.
  m_loader.joinIfFinished();
  return uiWindow::_update(seconds);
}

e_evResult MoreGamesWindow::SelectGame(const StateEvent*) {
  // With no selection, or no string variable in the selected item, nothing is opened, but the
  // event still counts as handled.
  uiScrollGroupItem* item = m_scrollGroup ? m_scrollGroup->getSelection() : nullptr;
  const objVariable* url = item ? static_cast<objVariable*>(item->_find(&objVariable::s_typeInfo, item, nullptr))
                                : nullptr;
  if (url && url->value().getType() == VAL_STRING) Application::s_openURL(url->value().data.data.str);
  return EV_RESULT_HANDLED;
}

}  // namespace Vanto
