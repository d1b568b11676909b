// The two sides of an embedding web host: the interface the host implements
// (window extents, start, break, score and end requests) and the game
// interface a context hands it. No host exists on this device; contexts only
// call through these when one has been attached.
#pragma once

class hxGameInterface;

class hxWebInterface {
public:
  virtual ~hxWebInterface() {}

  // The host's window rectangle, in pixels.
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  virtual int getLeft() const = 0;
  virtual int getTop() const = 0;
  // The context this host embeds has initialised.
  virtual void onContextInitialized() = 0;
  // Whether the game runs (false: the screens and music step by 0).
  virtual bool isGameRunning() const = 0;
  virtual void startGame() = 0;
  virtual bool isGameStarted() const = 0;
  // True when the game should pause.
  virtual bool breakGame() = 0;
  virtual void submitScore() = 0;
  virtual void endGame() = 0;
  // The game interface of the context attached to this host (null detaches).
  virtual void setGameInterface(hxGameInterface* game) = 0;
};

// What a web host may ask of the context it embeds.
class hxGameInterface {
public:
  virtual ~hxGameInterface() {}

  virtual void GI_UpdateWindowExtents() = 0;
  virtual void GI_SessionStart() = 0;
  virtual void GI_GameStart() = 0;
  virtual void GI_GameContinue() = 0;
  virtual int GI_GetCurrentScore() = 0;
  virtual void GI_GamePause(bool pause) = 0;
  virtual void GI_GameMute(bool mute) = 0;
  virtual void GI_Restart() = 0;
  virtual void GI_Menu() = 0;
};
