// The page of the maker's other games: panels with a picture, a description
// and a button, scrolled one at a time; choosing one opens its web address.
// The loader thread reads the set's games 0.1 s apart into plain records and
// the frame thread builds and attaches one panel a frame.
#pragma once

#include "engine/ui/uiWindow.h"
#include "game/window/tarnwick_windowlistloader.h"
#include "platform/file/File.h"
#include "platform/object/objTree.h"
#include "platform/reflect/Register.h"
#include "platform/state/State.h"

class uiContainer;
class uiScrollGroup;
class uiScrollGroupItem;

HX_NAMESPACE_DECLARE(Vanto)

namespace Vanto {

class MoreGamesSet : public objTree {
  HX_CLASS(MoreGamesSet)
public:
  class Node : public objNode {
    HX_CLASS(Node)
  public:
    Node() {}
    ~Node() override;
    HX_FILE_REF m_graphic = kNoFile;         // "Graphic"
    unsigned short* m_description = nullptr;  // "Description"
    char* m_url = nullptr;                    // "URL"
    unsigned short* m_buttonText = nullptr;   // "ButtonText"
  };
  MoreGamesSet() {}
};

class MoreGamesWindow : public uiWindow {
  HX_CLASS(MoreGamesWindow)
public:
  // What the loader thread reads of one game (memory category 1).
  struct QueuedPanel {
    HX_MEMORY_CATEGORY(MEM_TEMP)
  public:
    ~QueuedPanel();
    HX_FILE_REF graphic = kNoFile;
    unsigned short* description = nullptr;
    char* url = nullptr;
    unsigned short* buttonText = nullptr;
    QueuedPanel* next = nullptr;
  };

  MoreGamesWindow() {}
  // Joins the loader, drops the queued records and deletes the set.
  ~MoreGamesWindow() override;

  e_evResult SetupWindow(const StateEvent* ev);
  e_evResult SelectGame(const StateEvent* ev);

  static int _sc_refreshThreadCb(void* window);
  void _enqueueNode(const MoreGamesSet::Node* node);
  void _processQueue();
  bool _update(float seconds) override;

  bool isLoading() { return m_loader.isRunning() || !m_loader.isEmpty(); }
  uiContainer* getPanels() const { return m_panels; }

  // The seconds the loader pauses after each game.
  static float s_nodePause;

private:
  uiScrollGroupItem* _buildPanel(const QueuedPanel& record) const;

  HX_FILE_REF m_setFile = kNoFile;
  MoreGamesSet* m_set = nullptr;
  uiContainer* m_panels = nullptr;
  uiScrollGroup* m_scrollGroup = nullptr;
  Tarnwick::WindowListLoader<QueuedPanel> m_loader;
};

}  // namespace Vanto
