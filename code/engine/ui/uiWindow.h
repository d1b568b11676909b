// The top-level control of a screen: its state bytes (active, input active,
// removed, hidden, held by a window state ...), the control-focus stack whose
// controls have their "inp_control" contexts bound, the stack of open pop-up
// menus, the update lists through which the window's elements are updated
// each frame, its own style map and scene-layer root, command filtering and
// the navigation between its controls.
#pragma once

#include "common/LinkedList.h"
#include "common/List.h"
#include "engine/scene/enSceneLayer.h"
#include "engine/ui/uiControl.h"
#include "platform/file/File.h"
#include "platform/input/inpContext.h"
#include "platform/style/StyleRoot.h"

class User;
class uiHierarchy;
class uiMenu;
class uiTrigger;

class uiWindow : public uiControl, public enSceneLayerRoot, public StyleRoot {
  HX_CLASS(uiWindow)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
  HX_INPUT_CONTEXT(inp_window)
public:
  // The first state byte.
  enum : unsigned char {
    WINDOW_ACTIVE = 1 << 0,
    WINDOW_INPUT_ACTIVE = 1 << 1,
    WINDOW_REMOVED = 1 << 2,
    WINDOW_ANALOG_LATCH = 1 << 3,
    WINDOW_HIDDEN = 1 << 4,
    WINDOW_HELD = 1 << 5,  // held by a window state: a finished hide keeps it in place
    WINDOW_CONTEXT_PENDING = 1 << 6,
    WINDOW_COMMANDS_ENABLED = 1 << 7,
  };
  // The second state byte.
  enum : unsigned char {
    WINDOW2_COVERED = 1 << 0,      // a Fullscreen window above switched it off
    WINDOW2_STALE_IDS = 1 << 1,    // traverse ids to be rebuilt
    // Input went active while no graphics window was in reach (the hierarchy
    // not yet under a context): the window's context and, while it is the
    // active window, its focused controls' contexts are bound once one is.
    WINDOW2_BIND_PENDING = 1 << 2,
  };

  // A node of an update list (category 0).
  struct UpdateNode {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    uiElement* element;
    UpdateNode* prev;
    UpdateNode* next;
  };
  // A doubly linked list of elements kept in traverse-id order.
  struct UpdateList {
    UpdateNode* head = nullptr;
    UpdateNode* tail = nullptr;
    unsigned count = 0;
    bool isEmpty() const { return head == nullptr; }
    UpdateNode* find(const uiElement* e) const;
  };
  // The next node of the class after n (null: from the start) in depth-first
  // pre-order below root, descendants of n included; null at the end.
  static objNode* _nextOfClass(const objNode* root, const objNode* n, const Class* cls);
  // The same walk that does not enter the children of an element holding no
  // controls (root itself is always entered).
  static objNode* _nextControlOfClass(const objNode* root, const objNode* n, const Class* cls);
  // Comparators on the unsigned traverse ids: -1, 0 or 1.
  static int _SortByTraverseId(const uiElement* a, const uiElement* b);
  static int _ReverseSortByTraverseId(const uiElement* a, const uiElement* b);

  static unsigned int s_UpdateCount;
  static unsigned int s_UpdateWsCount;

  uiWindow();
  ~uiWindow() override;

  // --- state bytes ---------------------------------------------------------
  unsigned char getWindowFlags() const { return m_windowFlags; }
  void setWindowFlag(unsigned char flag, bool on) {
    m_windowFlags = on ? (unsigned char)(m_windowFlags | flag) : (unsigned char)(m_windowFlags & ~flag);
  }
  unsigned char getWindowFlags2() const { return m_windowFlags2; }
  void setWindowFlag2(unsigned char flag, bool on) {
    m_windowFlags2 = on ? (unsigned char)(m_windowFlags2 | flag) : (unsigned char)(m_windowFlags2 & ~flag);
  }
  bool isActive() const { return (m_windowFlags & WINDOW_ACTIVE) != 0; }
  bool isInputActive() const { return (m_windowFlags & WINDOW_INPUT_ACTIVE) != 0; }
  bool isRemoved() const { return (m_windowFlags & WINDOW_REMOVED) != 0; }
  bool isCovered() const { return (m_windowFlags2 & WINDOW2_COVERED) != 0; }
  void setCovered(bool on) { setWindowFlag2(WINDOW2_COVERED, on); }
  bool areCommandsEnabled() const { return (m_windowFlags & WINDOW_COMMANDS_ENABLED) != 0; }

  bool getClampToPixels() const { return m_clampToPixels; }
  bool isTopMost() const { return m_topMost; }
  bool getRequireProfile() const { return m_requireProfile; }
  bool isFullscreen() const { return m_fullscreen; }
  bool setClampToPixelsValue(bool on);
  bool setTopMost(bool on) { m_topMost = on; return true; }
  bool setRequireProfile(bool on) { m_requireProfile = on; return true; }
  bool setFullscreen(bool on) { m_fullscreen = on; return true; }

  const User* _getUser() const override { return m_user; }
  void _setUser(const User* user) { m_user = user; }

  // --- operations ------------------------------------------------------------
  // Asks the hierarchy to make this window (true) or no window (false) active;
  // true when the state is already the requested one, false without a hierarchy.
  bool setActive(bool active);
  // Flags the window for removal and unregisters its scene layers; the
  // hierarchy destroys it in its next update.
  void remove();
  void closeMenus();
  uiMenu* getMenu(const char* name) const;
  bool setStyleMap(HX_FILE_REF file);
  bool usesUpdateLists() const { return true; }
  // The nearest hierarchy above the window, or null.
  uiHierarchy* getHierarchy() const;
  // The nearest window enclosing this one, or null.
  uiWindow* getEnclosingWindow() const;

  // The control-focus stack, top first (the window is the locked bottom).
  const LinkedList<uiControl*, MEM_MAIN>& getControlFocusStack() const { return m_focusStack; }
  // The top of the control-focus stack, or null.
  uiControl* getFocusedControl() const;
  const List<uiMenu*, MEM_MAIN>& getMenuStack() const { return m_menuStack; }
  const UpdateList& getUpdateList() const { return m_updateList; }
  const UpdateList& getPostUpdateList() const { return m_postUpdateList; }
  const UpdateList& getWsUpdateList() const { return m_wsUpdateList; }
  const inpContext* getInputContext() const { return m_inputContext; }
  const char* getInputContextName() const { return m_inputContextName; }

  // --- element registration ------------------------------------------------
  void addElement(uiElement* element);
  void removeElement(uiElement* element);
  void updateElement(uiElement* element);
  void updateElementWs(uiElement* element);
  // updateElementWs for the children of one element in turn: the place of
  // each is searched forward from the node of the one queued before it
  // (`queued`; null for the first: from the node the world-space walk is
  // visiting), and `queued` then holds its node.
  void _queueWs(uiElement* element, UpdateNode*& queued);
  // An element already on the update lists has new work: unless it is the
  // element being updated (whose visit looks at it when it ends), the
  // post-update walk of this frame looks at every element.
  void _noteElementWork(const uiElement* element) {
    if (element != m_visiting) m_workNoted = true;
  }
  void _updateTraverseIds();

  // --- activation, focus and commands -------------------------------------
  void _setActive(bool active);
  void _setInputActive(bool active);
  void _setCommandsEnabled(bool enabled);
  void _createInputContext();
  bool _controlCommandSupported(const char* name);
  const uiControl* _controlHandleCommand(const Command* command);
  void _pushMenu(uiMenu* menu);
  void _popMenu(uiMenu* menu);
  void _selectMenuControl(uiMenu* menu, uiControl* control);

  // --- window operations ---------------------------------------------------
  virtual void selectControl(uiControl* control);
  virtual void addTriggerInput(uiTrigger* trigger);
  virtual void removeTriggerInput(uiTrigger* trigger);
  // Unbinds or binds again the window's own context while its input is active.
  void _rebindInputContext(bool bind);
  virtual e_evResult _cursorSelect(const ieButton* event);
  virtual e_evResult _controlNext(const ieButton* event);
  virtual e_evResult _controlPrev(const ieButton* event);
  virtual e_evResult _triggerControl(const ieButton* event);
  virtual e_evResult _controlAnalog(const ieAnalogAxes* event);
  virtual e_evResult _controlLeft(const ieButton* event);
  virtual e_evResult _controlRight(const ieButton* event);
  virtual e_evResult _controlUp(const ieButton* event);
  virtual e_evResult _controlDown(const ieButton* event);
  virtual void _onActivate();
  virtual void _onDeactivate();
  virtual void _onActivateInput() {}
  virtual void _onDeactivateInput() {}

  // --- navigation searches (uiNavigation.cpp) ------------------------------
  uiControl* _traceControlX(const uiControl* from, float x, float b0, float b1, float dir, bool wrap, bool blockerTest);
  uiControl* _traceControlY(const uiControl* from, float y, float b0, float b1, float dir, bool wrap, bool blockerTest);

  // --- overrides -----------------------------------------------------------
  void destroy() override;
  objNode* findNamedRoot(const char* name) const override;
  bool _onNewParent() override;
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  void _setName(const char* name) override;
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override;
  void _updateStyleMap() override { StyleRoot::_updateStyleMap(this); }
  enScene* _registerSceneLayer(enSceneLayer* layer) override;
  bool _unregisterSceneLayer(enSceneLayer* layer) override;
  enSceneLayer* _getSceneLayer(const char* name) override;
  void _onShow() override;
  void _onHidden() override;
  e_evResult _hideFinished(const fxFinished* event) override;
  bool _update(float seconds) override;
  void _updateRender() override;
  bool _updateUI(const DeltaTime& dt, bool recurse) override;
  bool _clampToPixels() override { return m_clampToPixels; }
  bool _keepUpdating() const override;
  bool _keepUpdatingWs() const override;
  void _updateWs() override;
  void _updateClamp() override;
  bool isCommandSupported(const char* name) override;
  bool canFocus() const override { return true; }
  void _addControlFocus(uiControl* control) override;
  void _removeControlFocus(uiControl* control) override;
  void _pushControlFocus(uiControl* control) override;

  // Registered values.
  HX_FILE_REF m_styleMapFile;
  bool m_clampToPixels;
  bool m_topMost;
  bool m_requireProfile;
  bool m_fullscreen;

private:
  bool _setStyleMapValue(HX_FILE_REF file) { return setStyleMap(file); }
  // Binds or unbinds a control's "inp_control" context on the gfx window.
  void _bindControl(uiControl* control, bool bind);
  void _refreshCommands();
  void _registerPendingContext();
  // Binds what input activation could not bind without a graphics window.
  void _bindPendingInput();
  // Inserts into a list kept in order (ascending or descending).
  void _insertSorted(UpdateList& list, uiElement* element, bool descending);
  // Links a new node for an element after a node of the list.
  UpdateNode* _insertAfter(UpdateList& list, UpdateNode* after, uiElement* element);
  void _unlink(UpdateList& list, UpdateNode* node);
  // A node from the window's spare nodes (a block of them is allocated when
  // there is none).
  UpdateNode* _takeNode(uiElement* element, UpdateNode* prev, UpdateNode* next);
  // Unlinks an element's node, stepping a running walk past it.
  void _dropFromList(UpdateList& list, const uiElement* element);
  // Unlinks a node of the list, stepping the running walks past it.
  void _dropNode(UpdateList& list, UpdateNode* node);
  void _leaveUpdateLists(uiElement* element);
  // Whether the element's class is one whose post-update and _keepUpdating
  // are known here (uiElement::m_walkClass).
  static bool _isPlainElement(const uiElement* element);
  void _leaveWsList(uiElement* element);
  void _pushHead(UpdateList& list, uiElement* element);
  static void _sortList(UpdateList& list, int (*cmp)(const uiElement*, const uiElement*));
  static void _freeList(UpdateList& list);
  // A running walk: its list, the node visited next, the node being visited
  // and, once that node has left the list during the visit, a weak
  // reference to its element; walks nest through outer.
  struct Walk;
  // Runs a walk over a list through the guarded cursor.
  template <class Fn>
  bool _walk(UpdateList& list, Fn fn);
  // Whether the element the innermost walk is visiting still lives (it
  // does while its node stays on the list).
  bool _visitedAlive() const;
  // The visit no longer needs the guard (the walk itself moves the element).
  void _endVisit();
  // The directional move shared by the four handlers (axis 0: x, 1: y).
  e_evResult _controlMove(const ieButton* event, int axis, float dir);

  LinkedList<uiControl*, MEM_MAIN> m_focusStack;  // head = top
  List<uiMenu*, MEM_MAIN> m_menuStack;            // first = newest
  UpdateList m_updateList;
  UpdateList m_postUpdateList;
  UpdateList m_wsUpdateList;
  // Nodes that left a list, kept for the next insert (linked through next):
  // elements join and leave the lists every frame. Nodes come in blocks,
  // which stay close in memory; the first node of a block links the blocks.
  UpdateNode* m_spareNodes;
  UpdateNode* m_nodeBlocks;
  // The innermost running walk (null: none).
  Walk* m_walk;
  // The element the update walk is visiting (null: none), the count of
  // update walks (0 skipped) and, since the update walk began, whether an
  // element on the lists had work noted and whether one joined or left them.
  const uiElement* m_visiting;
  unsigned m_walkFrame;
  bool m_workNoted;
  bool m_listsChanged;
  inpContext* m_inputContext;  // owned
  char* m_inputContextName;    // owned (category 0)
  const User* m_user;
  unsigned char m_windowFlags;
  unsigned char m_windowFlags2;
};
