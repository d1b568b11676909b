// The street simulation's occupant manager: the set of live street
// occupants of a city, ticked once a frame in insertion order (so a seeded
// run repeats exactly), with changes asked for during a pass deferred to
// its end, four events the city view draws from, an iterator, and the
// occupant tests that pick groups of occupants to remove. The city view
// sets the hold flag (the freeze byte) while it holds the picture: held,
// the frame pass ticks nothing, but deferred changes still apply.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/game/GameEvent.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/sIGZRectUint32.h"

class SSStrtSimOccupant;
class SSOccupantIterator;
class SSOccupantTest;

// Set by a view change; vehicles read it while they tick; the frame pass clears it.
extern bool g_ssVehicleViewChange;

class SSOccupantManager : public Tarnwick::goCityChild {
  HX_CLASS(SSOccupantManager)
public:
  class geOccupantEvent;
  class SSOccupantInserted;
  class SSOccupantMoved;
  class SSOccupantRemoved;
  class SSOccupantSort;

  // One occupant of the set.
  // Sixteen bytes, four to a cache line: the frame pass reads every entry.
  struct OccupantInfo {
    SSStrtSimOccupant* occupant = nullptr;
    uint8_t active = 0;  // 0 once its removal waits for the end of a pass
    // A vehicle whose tick is the vehicle class's own: the pass calls it
    // directly, which reads none of the object's first line.
    bool plainVehicle = false;
    uint16_t sortId = 1;
    int32_t next = -1;  // insertion order (the entry before: m_prev)
  };
  static_assert(sizeof(OccupantInfo) == 16, "an entry is sixteen bytes");

  SSOccupantManager();
  // Shuts down (removing every occupant) and drops the view listener.
  ~SSOccupantManager() override;

  // False when already initialised; otherwise keeps the city's last cell
  // indexes and listens to its view changes.
  bool Init();
  // Removes and destroys every occupant and stops listening to the city.
  bool Shutdown();
  bool IsInitialized() const { return m_initialized; }

  // False (logged) when the occupant is already in the set (or waiting to
  // join it). Otherwise marks it in the city, announces it at once, and
  // adds it now, or after the pass while one runs.
  bool InsertOccupant(SSStrtSimOccupant* occupant);
  // Announces the removal and clears the occupant's in-city bit 1. Outside
  // a pass the entry goes at once and the object stays its owner's; during
  // a pass the entry goes after it and the occupant is destroyed then.
  // Not in the set: nothing (false).
  bool RemoveOccupant(SSStrtSimOccupant* occupant);
  // As RemoveOccupant, but the occupant is always destroyed: after the pass
  // while one runs, else at the end of the next one (or at shutdown). For
  // occupants that remove themselves and have no other owner.
  bool RemoveOccupantAndDestroy(SSStrtSimOccupant* occupant);
  // Stores the new location and announces old and new. False (logged) when
  // the occupant is not in the set.
  bool MoveOccupant(SSStrtSimOccupant* occupant, const cTW3CityCoord& newLocation);
  // With flag bit 0x80 the sort id becomes *(uint16_t*)data; announces the
  // sort id. False (logged) when the occupant is not in the set.
  bool RefreshOccupant(SSStrtSimOccupant* occupant, int flags, void* data);
  // Removes and destroys every occupant the test accepts (all when null).
  // Bounds are not supported; every caller passes none.
  bool RemoveOccupants(const cTW3CityBounds* bounds, SSOccupantTest* test);
  void RemoveAllOccupants();
  bool GetIterator(SSOccupantIterator& it);
  void DoDeferredAdditionsAndRemovals();

  // The frame pass.
  bool _updateHost(const DeltaTime& dt) override;
  // Ticks every active occupant once (unless held: the hold flag, or the
  // city's view locked this frame), then applies the deferred changes.
  void FramePass(unsigned int microseconds);

  // The hold flag ("frozen"): the city view's freeze byte.
  void SetFrozen(bool frozen) { m_hold = frozen; }
  bool IsFrozen() const { return m_hold; }

  bool Contains(const SSStrtSimOccupant* occupant) const { return Find(occupant) >= 0; }
  int Count() const { return m_count; }
  bool InPass() const { return m_passDepth > 0; }
  // The entry of an occupant in the set, or null.
  const OccupantInfo* Info(const SSStrtSimOccupant* occupant) const;

  e_evResult ProcessViewChange(const Tarnwick::goCity::geViewUpdated* ev);

private:
  friend class SSOccupantIterator;

  int32_t Find(const SSStrtSimOccupant* occupant) const;
  void Add(const OccupantInfo& info);
  void Erase(int32_t entry);
  void Rehash(size_t slots);
  size_t Home(const SSStrtSimOccupant* occupant) const;
  void PostRemoved(SSStrtSimOccupant* occupant, uint16_t sortId);
  void StopListening();
  // Asks the cache for the lines of 64 bytes of an entry's occupant that
  // its tick reads.
  static void PrefetchOccupant(const OccupantInfo& info);

  bool m_initialized = false;
  bool m_hold = false;
  // Entries (a pool in insertion order through prev/next) and an open
  // address table of entry indexes keyed by occupant pointer.
  std::vector<OccupantInfo> m_entries;
  std::vector<int32_t> m_prev;  // by entry, the entry inserted before it (−1 none)
  std::vector<int32_t> m_freeEntries;
  std::vector<int32_t> m_table;  // −1 empty
  int32_t m_head = -1, m_tail = -1;
  int m_count = 0;
  std::vector<OccupantInfo> m_deferredAdditions;
  std::vector<SSStrtSimOccupant*> m_deferredRemovals;
  int8_t m_passDepth = 0;
  uint32_t m_lastCellX = 0, m_lastCellZ = 0, m_lastCellY = 255;
  Tarnwick::goCity* m_listening = nullptr;
};

class SSOccupantManager::geOccupantEvent : public GameEvent {
  HX_CLASS(geOccupantEvent)
public:
  geOccupantEvent() {}
  SSStrtSimOccupant* occupant = nullptr;
  uint16_t sortId = 0;
};

// The occupant joined the set (sort id 1).
class SSOccupantManager::SSOccupantInserted : public geOccupantEvent {
  HX_CLASS(SSOccupantInserted)
public:
  SSOccupantInserted() {}
};

// The occupant moved from oldLocation to location.
class SSOccupantManager::SSOccupantMoved : public geOccupantEvent {
  HX_CLASS(SSOccupantMoved)
public:
  SSOccupantMoved() {}
  cTW3CityCoord oldLocation;
  cTW3CityCoord location;
};

// The occupant leaves the set (its sort id).
class SSOccupantManager::SSOccupantRemoved : public geOccupantEvent {
  HX_CLASS(SSOccupantRemoved)
public:
  SSOccupantRemoved() {}
};

// The occupant's drawing order changed (the new sort id).
class SSOccupantManager::SSOccupantSort : public geOccupantEvent {
  HX_CLASS(SSOccupantSort)
public:
  SSOccupantSort() {}
};

// Walks a manager's occupants in insertion order.
class SSOccupantIterator {
public:
  SSOccupantIterator() {}
  virtual ~SSOccupantIterator() {}

  // Refused when a test is set already; bounds are kept but not compared.
  virtual bool Init(const cTW3CityBounds* bounds, SSOccupantTest* test);
  virtual void Shutdown() { m_test = nullptr; }
  // The first occupant (null when none); the test is not consulted.
  virtual SSStrtSimOccupant* Reset();
  virtual SSStrtSimOccupant* Current();
  // The next occupant the test accepts, or null at the end.
  virtual SSStrtSimOccupant* Next();

private:
  friend class SSOccupantManager;
  SSOccupantManager* m_manager = nullptr;
  SSOccupantTest* m_test = nullptr;
  int32_t m_bounds[6] = {-1, 0, 0, 0, 0, 0};
  int32_t m_current = -1;
};

// Picks occupants for removal.
class SSOccupantTest {
public:
  virtual bool Test(SSStrtSimOccupant* occupant) = 0;
  virtual ~SSOccupantTest() {}
};

class SSOccupantTestAutomata : public SSOccupantTest {
public:
  bool Test(SSStrtSimOccupant* occupant) override;
};
class SSOccupantTestRoadVehicle : public SSOccupantTest {
public:
  bool Test(SSStrtSimOccupant* occupant) override;
};
class SSOccupantTestPeopleAndRoadVehicles : public SSOccupantTest {
public:
  bool Test(SSStrtSimOccupant* occupant) override;
};
class SSOccupantTestRailVehicle : public SSOccupantTest {
public:
  bool Test(SSStrtSimOccupant* occupant) override;
};
class SSOccupantTestNonEmergencyRoadVehicle : public SSOccupantTest {
public:
  bool Test(SSStrtSimOccupant* occupant) override;
};
// Road vehicles (bits 0x1000 and 0x8000) whose cell lies in one of up to
// eight rectangles (bounds inclusive).
class SSOccupantTestRoadVehicleRectSet : public SSOccupantTest {
public:
  enum { kMaxRects = 8 };
  bool Test(SSStrtSimOccupant* occupant) override;
  // Keeps the first min(count, 8); a count below 1 keeps none.
  void SetRectangles(const sIGZRectUint32* rects, int& count);
  int RectCount() const { return m_count; }

private:
  sIGZRectUint32 m_rects[kMaxRects];
  int m_count = 0;
};
