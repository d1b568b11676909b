// The window of a graphics interface: a top-level input frame with the sizes
// the context asks for, its setting values (fullscreen, sizes, vertical sync,
// multisampling) and the reactions that ask the interface for a new device
// (resize, move) or stop its drawing (minimise, destruction). The driver
// makes the concrete window.
#pragma once

#include "gfx/gfxTypes.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/wx/InputFrame.h"

class gfxInterface;

class gfxWindow : public wx::InputFrame {
  WX_CLASS(gfxWindow)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  gfxWindow();

  // The interface that owns the window (set by the interface).
  void setInterface(gfxInterface* gfx) { m_interface = gfx; }
  gfxInterface* getInterface() const { return m_interface; }

  // The context's sizes, copied in at creation (no host window).
  void setDefaultDims(Vec2f normal, Vec2f wide, Vec2f windowed);
  Vec2f getNormalDims() const { return {m_normalDims[0], m_normalDims[1]}; }
  Vec2f getWidescreenDims() const { return {m_wideDims[0], m_wideDims[1]}; }
  Vec2f getDefaultWindowedDims() const { return {m_windowedDims[0], m_windowedDims[1]}; }

  // Stores the fullscreen dimensions (the "FullscreenDimensions" value);
  // a NaN or negative side other than -1 (unset) becomes -1; true.
  bool setFullscreenDimensions(const Vec2f& dims);
  Vec2f getFullscreenDimensions() const { return {m_fullscreenDims[0], m_fullscreenDims[1]}; }
  // The client rectangle's size (the screen).
  Vec2f getFullscreenDims() const;
  // The client rectangle's size when maximised, else the windowed rectangle's.
  Vec2f getWindowedDims() const;
  Rectf getWindowedRect() const { return {m_windowedRect[0], m_windowedRect[1], m_windowedRect[2], m_windowedRect[3]}; }
  // Stores the rectangle (the "WindowedRect" value): NaN sides become the
  // unset defaults and an inverted side is clamped to its opposite; true.
  bool setWindowedRect(const Rectf& rect);

  virtual bool waitForVSync() const { return m_waitForVSync; }
  virtual bool isTripleBuffered() const { return m_tripleBuffered; }
  gfx::e_MultisampleType getMultisampleType() const { return m_multisample; }
  virtual void _setDefaultFullscreenDims() {}
  virtual void _setDefaultWindowedDims() {}

  // Fullscreen only when the value is set and the window may go fullscreen.
  bool isFullscreen() const override { return m_fullscreen && isFullscreenCapable(); }
  void fullscreen() override;
  void restore() override;
  void _setFullscreenFlag(bool on) override { m_fullscreen = on; }
  void _setMoveLockFlag(bool on) override { m_moveLock = on; }
  void _setResizeLockFlag(bool on) override { m_resizeLock = on; }
  bool _isMoveLockSet() const override { return m_moveLock; }
  bool _isResizeLockSet() const override { return m_resizeLock; }
  bool _onActivate(wx::EventActivate_t* event) override;
  bool _onMaximize() override;
  bool _onMinimize() override;
  bool _onMove(wx::EventMove_t* event) override;
  bool _onRestore() override;
  bool _onSize(wx::EventSize_t* event) override;
  void _destroy() override;
  bool _realize() override;

  // Around every device creation: applies the windowed or fullscreen style.
  virtual void _preDeviceCreate();
  virtual void _postDeviceCreate();

protected:
  // The windowed rectangle from the window's position and dimensions.
  void _storeWindowedRect();
  bool _setFullscreenDimsValue(const float* dims);
  bool _setWindowedRectValue(const float* rect);

  gfxInterface* m_interface;
  bool m_resizeLock;
  bool m_moveLock;
  float m_normalDims[2];
  float m_wideDims[2];
  float m_windowedDims[2];
  bool m_fullscreen;
  float m_fullscreenDims[2];
  float m_windowedRect[4];
  bool m_waitForVSync;
  bool m_tripleBuffered;
  gfx::e_MultisampleType m_multisample;
};
