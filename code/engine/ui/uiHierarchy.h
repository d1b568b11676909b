// The root of one user interface: it runs the screens' state machine, owns
// the orthographic view that maps the interface's logical rectangle onto the
// screen, stacks and activates its windows, turns touches into a cursor whose
// trace moves the cursor focus, and routes commands to the active window's
// focused controls and then to the machine. A hierarchy under a context is a
// root hierarchy; one inside other elements is nested and leaves the view,
// the cursor binding and the touches to its root.
#pragma once

#include "engine/scene/enView.h"
#include "engine/ui/uiRootFrame.h"
#include "platform/file/File.h"
#include "platform/input/inpContext.h"
#include "platform/object/ClassRef.h"

class StateMachine;
class ieAnalogAxes;
class ieTouchScreen;
class uiWindow;

class uiHierarchy : public uiRootFrame, public IViewOwner {
  HX_CLASS(uiHierarchy)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  // The re-trace period of the cursor while a finger is down, in seconds.
  static constexpr float kTracePeriod = 0.025f;

  uiHierarchy();
  ~uiHierarchy() override;

  // --- state machine -------------------------------------------------------
  // Loads a StateMachine from the file, initialises it and adopts it (the old
  // machine is destroyed). False, nothing changed, when the file does not hold
  // a machine or it does not initialise; true for the file already set.
  bool setStateMachine(HX_FILE_REF file);
  // Adopts an initialised machine as a child (destroying the old one).
  bool _setStateMachine(StateMachine* machine);
  StateMachine* getStateMachine() const { return m_stateMachine; }
  void addStateListener(Object* listener);
  void removeStateListener(Object* listener);
  // Dispatches evRefreshCommands on the hierarchy.
  void refreshCommands();
  e_evResult _onRefreshCommands(const evRefreshCommands* event);

  // --- windows -------------------------------------------------------------
  // Deactivates the old window's chain, then raises, realizes and activates
  // the new one (null: none). False only when an enclosing window fails.
  bool setActiveWindow(uiWindow* window);
  uiWindow* getActiveWindow() const;
  bool isRootHierarchy() const;

  // --- view and coordinates ------------------------------------------------
  enView* getView() override { return m_view; }
  enViewOrthoUI* getOrthoView() const { return m_view; }
  // The view's logical rectangle, or the empty rectangle without a view.
  void getLogicalRect(Rectf& out) const;
  // Device (viewport) point to logical; false without a view or while the
  // viewport or the logical rectangle is empty.
  bool transformDvPoint(Vec2f& out, const Vec2f& p) const override;
  // Logical point to device; false in the same cases.
  bool transformWsPoint(Vec2f& out, const Vec2f& p) const;
  using uiElement::transformWsPoint;

  // --- cursor --------------------------------------------------------------
  const Vec2f& getCursorPosition() const { return m_cursorPos; }
  uiElement* getCursorFocus() const { return static_cast<uiElement*>(m_cursorFocus.get()); }
  uiElement* getCursorElement() const { return m_cursor; }
  float getTraceTimer() const { return m_traceTimer; }
  const char* getCursorStyleText() const { return m_cursorStyle; }
  // Maps a device point into the logical rectangle, moves the cursor there
  // and arms the re-trace timer.
  void setCursorPosition(const Vec2f& p);
  void setActiveDevice(const inpDevice* device) override;
  virtual void _traceCursor(const Vec2f& p);
  void _updateCursor(uiElement* element);
  void _updateCursorFocus(uiElement* element);
  // The cursor style name in force for an element and its ancestors.
  const char* _findCursorStyle(const uiElement* element) const;

  // Input items of "inp_cursor".
  e_evResult _cursorMove(const ieAnalogAxes* axes);
  e_evResult _touchScreen(const ieTouchScreen* event);

  // --- values --------------------------------------------------------------
  bool setCursorStyle(const char* style);
  // Negative and non-finite values count as 0.
  bool setMinimumAspect(float aspect);
  float getMinimumAspect() const { return m_minimumAspect; }

  // --- frame ---------------------------------------------------------------
  // Skips the frame (answering true, logged once) without a machine or when
  // the machine's step fails; otherwise the machine, then the interface.
  bool update(const DeltaTime& dt) override;
  bool _updateUI(const DeltaTime& dt, bool recurse) override;
  bool _update(float seconds) override;
  void _updateWindows(const DeltaTime& dt);
  void _buildTotalRect() override;
  void _onRectChanged() override {}

  // --- tree ----------------------------------------------------------------
  bool _addChild(objNode* child, objNode* after) override;
  void _moveChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;
  bool _onNewParent() override;
  void _onLeaveParent() override;
  void _onRealize() override;
  void destroy() override;

  // --- cursor focus requests and commands ----------------------------------
  void _addCursorFocus(uiElement* element) override;
  void _removeCursorFocus(uiElement* element) override;
  void _onCursorEnter() override;
  void _onCursorLeave() override;
  e_evResult _handleCommand(const Command* command) override;
  bool _isCommandSupported(const char* name) override;

  HX_FILE_REF m_stateMachineFile;
  char* m_cursorStyle;  // owned, category 0
  float m_minimumAspect;
  HX_FILE_REF m_overlayFile;  // stored only
  float m_fps;                // stored only

private:
  void _parkCursor();
  void _moveCursorElement();
  // The view's viewport and logical rectangle, both non-empty; false otherwise.
  bool _mapping(Rectf& viewport, Rectf& logical) const;
  void _updateView();
  void _onNewView(enViewOrthoUI* view);
  void _onNewCursor(uiElement* cursor);
  void _bindCursorContext(bool bind);
  // The parent element's request for a nested hierarchy.
  uiHierarchy* _nestedParentHierarchy() const;

  StateMachine* m_stateMachine;  // owned child
  enViewOrthoUI* m_view;         // owned child
  uiElement* m_cursor;           // owned child "Cursor"
  Rectf m_logicalRect;
  Vec2f m_cursorPos;
  ClassRef m_cursorFocus;
  float m_traceTimer;
  ClassRef m_activeWindow;
  bool m_skipLogged;
  bool m_cursorBound;
  bool m_viewAdded;
};
