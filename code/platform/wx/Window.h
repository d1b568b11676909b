// A window of the portable layer and the controls placed in it: every
// property is a registered value whose setter forwards to the platform half
// (the underscore operations, inert here) once the window is realised.
#pragma once

#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/wx/wxBase.h"

namespace wx {

class Font;

class Window : public Base {
  WX_CLASS(Window)
public:
  Window();

  // Realises the window (the platform's _realize), then its child windows in
  // order (their results ignored), then _postRealize. True when already realised.
  virtual bool realize();
  // _destroy (the platform's release), then the tree's destroy.
  void destroy() override;

  // Stored flags and the inert answers of a window without a platform half.
  bool isVisible() const override { return m_visible; }
  bool isRealized() const override { return m_realized; }
  virtual bool isActive() const { return true; }
  virtual bool hasBorder() const { return m_border; }
  virtual bool hasHorzScrollbars() const { return m_horzScrollbars; }
  virtual bool hasVertScrollbars() const { return m_vertScrollbars; }
  Vec2f getPosition() const { return {m_position[0], m_position[1]}; }
  Vec2f getDimensions() const { return {m_dimensions[0], m_dimensions[1]}; }
  float getAlpha() const { return m_alpha; }

  // Setters (also the values' set functions): forward once realised, store; true.
  bool setPosition(Vec2f position);
  bool setDimensions(Vec2f dimensions);
  bool setVisible(bool visible);
  bool setAlpha(float alpha);
  bool setHorzScrollbars(bool on);
  bool setVertScrollbars(bool on);
  bool setBorder(bool on);

  // The screen: origin (0, 0), the device's width and height.
  void getClientRect(Rectf& rect) const;
  // Inert on this platform.
  void fitToClientRect(Window*) {}
  void setFont(Font*) {}
  void setFullscreenStyle() {}
  void setFullscreenDims(Vec2f, Vec2f) {}
  void setWindowedStyle() {}
  void setWindowedRect(Rectf) {}
  void setNativeParent(void* parent) { m_nativeParent = parent; }

  // Message hooks: handled. Maximise and minimise mark the window first.
  bool _onActivate(EventActivate_t*) override { return true; }
  bool _onClose(EventClose_t*) override { return true; }
  bool _onCommand(EventCommand_t*) override { return true; }
  bool _onContextMenu(EventContextMenu_t*) override { return true; }
  bool _onCreate(EventCreate_t*) override { return true; }
  bool _onDisplayChange(EventDisplayChange_t*) override { return true; }
  bool _onDestroy(EventDestroy_t*) override { return true; }
  bool _onInitDialog(EventInitDialog_t*) override { return true; }
  bool _onInitMenu(EventInitMenu_t*) override { return true; }
  bool _onNotify(EventNotify_t*, int*) override { return true; }
  bool _onMaximize() override {
    _setMaximizedFlag(true);
    return true;
  }
  bool _onMinimize() override {
    _setMinimizedFlag(true);
    return true;
  }
  bool _onMove(EventMove_t*) override { return true; }
  bool _onRestore() override { return true; }
  bool _onScreenSave() override { return true; }
  bool _onSize(EventSize_t*) override { return true; }

  // Platform half (inert here except _realize, which activates).
  virtual int _getStyleFlags(int) const { return 0; }
  // The object name (top-level windows answer their caption when set).
  virtual const char* _getWindowText() const { return getName(); }
  virtual bool _menuExists() const { return false; }
  virtual void _destroy() {}
  virtual void _setPosition(Vec2f) {}
  virtual void _setDimensions(Vec2f) {}
  virtual void _setVisible(bool) {}
  virtual void _setAlpha(float) {}
  virtual void _setHorzScrollbars(bool) {}
  virtual void _setVertScrollbars(bool) {}
  virtual void _setBorder(bool) {}
  virtual void _minimize() {}
  virtual void _maximize() {}
  virtual void _restore() {}
  virtual bool _realize();
  // Sends alpha, then visibility, to the platform; true.
  virtual bool _postRealize();
  // The parent window's native handle when the tree parent is a window, else
  // the native parent given by the creator.
  virtual void* _getParentWindow() const;

protected:
  // Set functions of the two-float values.
  bool _setPositionValue(const float* xy);
  bool _setDimensionsValue(const float* wh);

  void* m_nativeWindow;
  void* m_nativeParent;
  bool m_realized;
  float m_position[2];
  float m_dimensions[2];
  bool m_visible;
  float m_alpha;
  bool m_horzScrollbars;
  bool m_vertScrollbars;
  bool m_border;
};

// A control inside a window (dialogs add them with addControl).
class Control : public Window {
  WX_CLASS(Control)
public:
  Control() {}
};

}  // namespace wx
