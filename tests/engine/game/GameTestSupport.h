// Shared fixture of the game-framework tests: a host session standing in its
// game state, a game root, and small game objects that record their steps.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/game/GameData.h"
#include "engine/game/GameObject.h"
#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "support/LogCapture.h"
#include "platform/reflect/Namespace.h"

namespace gametest {

using Logs = twtest::LogCapture;

// A session whose state and lag the tests set directly.
class TestSession : public enSession {
public:
  void setState(int state) { _setState(state); }
  void setLagging(bool lagging) { m_lagging = lagging; }
  void markUpdateReceived() {
    net::Msg_Update update{0};
    _respond_msgUpdate(nullptr, &update);
  }
};

// A game object that logs its steps into a shared journal and may run an
// action inside its update.
class TickObject : public GameObject {
  HX_CLASS(TickObject)
public:
  TickObject() {}
  bool _initialize() override {
    ++inits;
    return initOk;
  }
  bool _restore() override {
    ++restores;
    return true;
  }
  bool _update(const DeltaTime& dt) override {
    ++steps;
    lastStep = dt.step;
    if (journal) journal->push_back(std::string(getName()));
    if (action) action(this);
    return updateOk;
  }
  int inits = 0;
  int restores = 0;
  int steps = 0;
  float lastStep = -1.0f;
  bool initOk = true;
  bool updateOk = true;
  std::vector<std::string>* journal = nullptr;
  std::function<void(TickObject*)> action;
};

class GameFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    session = new TestSession;
    session->setHost(true);
    ASSERT_TRUE(session->initialize(nullptr));
    session->setState(Session::STATE_IN_GAME);
  }
  void TearDown() override {
    if (session) session->destroy();
  }
  // A game root added to the session and initialised.
  enGame* makeGame() {
    enGame* g = new enGame;
    EXPECT_TRUE(session->_finishCreateGame(g, nullptr, false));
    return session->getGame();
  }
  TickObject* tick(objNode* parent, const char* name) {
    GameObject* o = session->CreateGameObject(&TickObject::s_typeInfo, name, nullptr, -1, 0);
    TickObject* t = static_cast<TickObject*>(o);
    t->journal = &journal;
    EXPECT_TRUE(parent->_addChild(t, nullptr));
    return t;
  }

  TestSession* session = nullptr;
  std::vector<std::string> journal;
};

inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

}  // namespace gametest
