// Dialogs: windows with a title bar that drags them, eight resize handles
// enabled where the layout lets that edge move, a "Title" text shown in the
// first text below the title bar, and an "Open" state kept as a setting.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/object/ClassRef.h"

class ceDrag;
class uiText;

class uiDialog : public uiWindow {
  HX_CLASS(uiDialog)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // The handles in the order of their child maps.
  enum e_Handle {
    HANDLE_TOP, HANDLE_RIGHT, HANDLE_BOTTOM, HANDLE_LEFT,
    HANDLE_TOP_LEFT, HANDLE_TOP_RIGHT, HANDLE_BOTTOM_RIGHT, HANDLE_BOTTOM_LEFT,
    HANDLE_COUNT
  };

  uiDialog();
  ~uiDialog() override;

  // Each answers true. setOpen shows or hides the dialog with its effects
  // when the state changes; setTitle keeps a copy (none for an empty text).
  bool setOpen(bool open);
  bool setEnableResize(bool enable);
  bool setTitle(const unsigned short* title);
  bool isOpen() const { return m_open; }
  bool getEnableResize() const { return m_enableResize; }
  const unsigned short* getTitle() const { return m_title; }
  uiControl* getHandle(e_Handle handle) const;
  uiControl* getTitleBar() const { return m_titleBar; }
  uiText* getTitleText() const { return m_titleText.get(); }

  // Child-map callbacks.
  void _addTitleBar(uiControl* titleBar);
  void _addResize(uiControl* handle);
  // Drag handlers: move the dialog, or move its edges; both answer 1.
  e_evResult _dragTitleBar(const ceDrag* drag);
  e_evResult _dragResize(const ceDrag* drag);
  // Whether the layout lets the handle's edges move (besides "EnableResize").
  bool _canResize(e_Handle handle) const;
  void _updateTitle();
  void _updateResize();

  bool _onNewAncestor(objNode* ancestor) override;
  void _onLayoutFlagsChanged() override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;

  unsigned short* m_title;  // owned, MEM_MAIN
  bool m_enableResize;
  bool m_open;
  uiControl* m_titleBar;
  uiControl* m_resizeTop;
  uiControl* m_resizeRight;
  uiControl* m_resizeBottom;
  uiControl* m_resizeLeft;
  uiControl* m_resizeTopLeft;
  uiControl* m_resizeTopRight;
  uiControl* m_resizeBottomRight;
  uiControl* m_resizeBottomLeft;

private:
  // The drag vector in the space of the nearest element above the dialog.
  Vec2f _dragVector(const ceDrag* drag) const;
  void _markTitleDirty();

  ClassPtr<uiText> m_titleText;
  bool m_titleDirty;
  bool m_resizeDirty;
};
