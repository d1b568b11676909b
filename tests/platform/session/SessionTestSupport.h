// A concrete session for the session and network tests: a small object table,
// player data, a settable frame time and a probe of its outcome events.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/profile/ProfileTestEnv.h"
#include "platform/session/Session.h"

namespace sesstest {

class TestSession : public Session {
public:
  std::map<unsigned short, Object*> objects;
  int maxPlayers = 4;
  int minPlayers = 1;
  float averageFrame = 1.0f / 60.0f;
  bool continuing = false;
  objTree playerData;  // answered as every player's data (not owned by players)

  bool objectExists(unsigned short id) const override { return objects.count(id) != 0; }
  Object* getObject(unsigned short id) override {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
  }
  const Object* getObject(unsigned short id) const override {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : it->second;
  }
  unsigned short getObjectId(Object* object) override {
    for (auto& kv : objects)
      if (kv.second == object) return kv.first;
    return 0;
  }
  int getMaxPlayers() const override { return maxPlayers; }
  int getMinPlayers() const override { return minPlayers; }
  bool isContinuing() const override { return continuing; }
  objSerial* createPlayerData(const Player*) override { return &playerData; }
  bool _buildObjTable(objTree*) override { return true; }
  float _getAverageFrameTime() const override { return averageFrame; }
};

// Records session codes and membership events in order.
class SessionProbe : public Object {
public:
  std::vector<int> codes;
  std::vector<std::string> events;
  e_evResult onCode(const Event_Session* e) {
    codes.push_back(e->code);
    return EV_RESULT_NONE;
  }
  e_evResult onJoin(const Session::PlayerJoin*) {
    events.push_back("join");
    return EV_RESULT_NONE;
  }
  e_evResult onLeave(const Session::PlayerLeave*) {
    events.push_back("leave");
    return EV_RESULT_NONE;
  }
  void listen(Session* s) {
    s->addListener<&SessionProbe::onCode>(this);
    s->addListener<&SessionProbe::onJoin>(this);
    s->addListener<&SessionProbe::onLeave>(this);
  }
};

}  // namespace sesstest
