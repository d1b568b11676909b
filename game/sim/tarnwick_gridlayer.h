// What the daily grid layers share: the per-class effect table with its
// ancestor resolution, the record of what each occupant applied (so a removal
// undoes exactly that whatever the occupant's state is by then), the weekly
// changed-area report, the histories and the stamping of effects onto a grid.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "common/Map.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "math/RGBAf.h"

namespace Tarnwick {

class goGraphInfo;
class goOccupantManager;

// The effect of one occupant class on a layer's modifier grid.
struct tClassEffect {
  int16_t effect = 0;
  uint8_t radius = 0;
};

// A static table from class to effect. An occupant's entry is its class's,
// else that of its nearest registered ancestor, else zero; the answer is
// cached under the occupant's class. No class of a table derives from another
// of the same table (checked when filled), so the nearest ancestor is also
// the only one.
class cClassEffectTable {
public:
  struct Row {
    const char* name;  // scoped class name
    int16_t effect;
    uint8_t radius;
  };

  // Empties the table and enters every row whose class is registered (the
  // others are reported); false when a row's class derives from another's.
  bool Fill(const char* layer, const Row* rows, size_t count);
  void Clear() { m_map.clear(); }
  tClassEffect Lookup(const Class* cls);
  int GetCount() const { return m_map.getCount(); }

private:
  Map<const Class*, tClassEffect> m_map;
};

// What one occupant put into a modifier grid: its effect over a rectangle.
struct tAppliedEffect {
  int16_t effect = 0;
  sIGZRectUint32 rect;
};

// What each occupant of a city applied (tens of thousands of entries: hashed).
typedef std::unordered_map<goOccupant*, tAppliedEffect> tAppliedRecord;

// The base of the daily grid layers: the agent of the day list that locks the
// city, the changed-area rectangle and the "Surface" manager it listens to.
class cGridLayer : public cLayerAgent {
public:
  cGridLayer() : cLayerAgent(kExecutionInterval_Day) {}

  bool IsAgentLocking() const override { return true; }
  const cChangedArea& GetChangedArea() const { return m_area; }

  // The occupant's cell rectangle widened by radius and held to the map of
  // width by height cells.
  static sIGZRectUint32 ReachOf(const goOccupant* occ, uint32_t radius, uint32_t width, uint32_t height);
  // Adds effect to the element of every cell of the rectangle (inclusive).
  template <class T>
  static void Stamp(CellMapSized<T>& grid, const sIGZRectUint32& r, int32_t effect) {
    if (!grid.IsValid() || effect == 0) return;
    for (uint32_t x = r.x0; x <= r.x1; ++x)
      for (uint32_t z = r.z0; z <= r.z1; ++z) grid.At(x, z) = T(grid.At(x, z) + effect);
  }
  // Whether an occupant counts for the layers: any occupant but a building
  // that is not exactly occupied.
  static bool CountsAsOccupied(goOccupant* occ);

protected:
  friend bool PrepareGridHistory(cGridLayer*, bool, const char*, const char*, uint32_t, const RGBAf&, goGraphInfo*&);
  // Dispatches the changed area as goCityLayer::geAreaUpdated and empties it.
  void _reportArea();
  // The sweeping layers' schedule: day: the sweep; week: the changed area;
  // month: the month's end. Always true.
  template <class Day, class Month>
  bool _simulateSweep(tExecutionInterval k, Day day, Month month) {
    if (k == kExecutionInterval_Day) day();
    else if (k == kExecutionInterval_Week) _reportArea();
    else if (k == kExecutionInterval_Month) month();
    return true;
  }
  // Creates the named history as a child (error logged on failure).
  bool _createHistory(const char* name, const char* error, goGraphInfo*& out);
  // One month's value; in January the year's average, every tenth year the
  // decade's.
  void _pushHistory(goGraphInfo* history, uint32_t value) const;
  // Reads a sized grid of the save; false (error logged) when it does not fit
  // the city. An absent grid is reported and left invalid.
  template <class T>
  bool _loadGrid(gvFileIter* it, const char* layer, const char* name, CellMapSized<T>& grid) {
    return CellGrid::Report(layer, name, CellGrid::Load(it, name, grid, _citySide()));
  }
  uint32_t _citySide() const;
  goOccupantManager* _surface() const;

  // Applies (type 0) or removes (type 1) an occupant's class effect through
  // the record: an insertion records what it stamped, a removal undoes the
  // record. True when the grid changed.
  template <class T>
  bool _applyRecorded(tAppliedRecord& record, CellMapSized<T>& grid, int type, goOccupant* occ,
                      const tClassEffect& e) {
    if (type == 1) {
      const auto a = record.find(occ);
      if (a == record.end()) return false;
      Stamp(grid, a->second.rect, -a->second.effect);
      record.erase(a);
      return true;
    }
    if (e.effect == 0 || record.count(occ) || !grid.IsValid()) return false;
    tAppliedEffect a;
    a.effect = e.effect;
    a.rect = ReachOf(occ, e.radius, grid.Width(), grid.Height());
    Stamp(grid, a.rect, a.effect);
    record[occ] = a;
    return true;
  }

  cChangedArea m_area;
};

// A grid layer with a value grid ("CellMap") and a modifier grid
// ("ModifierMap") of the class effects of the occupants in reach, kept by the
// occupant events through the record, and a monthly history: the crime and
// aura layers.
template <class TValue>
class cModifierGridLayer : public cGridLayer {
public:
  bool SimulationEnd() override {
    if (goOccupantManager* s = _surface()) s->removeListeners(this);
    return cLayerAgent::SimulationEnd();
  }
  // Day: the sweep; week: the changed area; month: the history.
  bool Simulate(tExecutionInterval k) override {
    return _simulateSweep(k, [this] { doDailySim(); }, [this] { EndOfMonth(); });
  }
  virtual bool doDailySim() = 0;
  virtual void EndOfMonth() = 0;

  // The value of a cell (0 off the map or without a grid); true on the map.
  bool GetValue(uint32_t x, uint32_t z, TValue& out) const {
    out = 0;
    if (!m_values.IsValid() || x >= m_values.Width() || z >= m_values.Height()) return false;
    out = m_values.At(x, z);
    return true;
  }
  // The summed modifier of the cell's element (0 off the map).
  int16_t GetModifier(uint32_t x, uint32_t z) const {
    if (!m_modifier.IsValid() || x >= m_modifier.Width() || z >= m_modifier.Height()) return 0;
    return m_modifier.At(x, z);
  }
  goGraphInfo* GetHistory() const { return m_history; }

  // Type 0 inserts an occupied occupant's class effect, type 1 undoes what
  // the occupant applied (whatever its state now); false for a null occupant.
  bool occupantChanged(int type, goOccupant* occ) {
    if (!occ) return false;
    if (type != 0 && type != 1) return true;
    if (type == 0 && !CountsAsOccupied(occ)) return true;
    const tClassEffect e = type == 0 ? m_table.Lookup(occ->getClass()) : tClassEffect();
    _applyRecorded(m_applied, m_modifier, type, occ, e);
    return true;
  }
  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev) {
    occupantChanged(0, ev->occupant);
    return EV_RESULT_NONE;
  }
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev) {
    occupantChanged(1, ev->occupant);
    return EV_RESULT_NONE;
  }

  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override {
    if (!settings && (!CellGrid::Save(it, "CellMap", m_values) || !CellGrid::Save(it, "ModifierMap", m_modifier)))
      return false;
    return cLayerAgent::_postSaveObject(it, reference, settings);
  }
  bool _postLoadObject(gvFileIter* it, bool settings) override {
    if (!settings) {
      if (!_loadGrid(it, m_layerName, "CellMap", m_values)) return false;
      if (!_loadGrid(it, m_layerName, "ModifierMap", m_modifier)) return false;
      m_applied.clear();
    }
    return cLayerAgent::_postLoadObject(it, settings);
  }

  goGraphInfo* m_history = nullptr;  // the registered child history

protected:
  cModifierGridLayer(const char* layerName, cClassEffectTable& table) : m_layerName(layerName), m_table(table) {}

  // Listens to the "Surface" manager's insertions and removals once.
  bool _listen() {
    goOccupantManager* s = _surface();
    if (!s) return false;
    s->addUniqueListener<&cModifierGridLayer::OccupantInserted>(this);
    s->addUniqueListener<&cModifierGridLayer::OccupantRemoved>(this);
    return true;
  }
  // Creates whichever grid a new city or a save without it lacks, at shift;
  // true when the modifier grid is new (it must be filled from the occupants).
  bool _prepareGrids(bool newCity, int32_t shift) {
    const uint32_t w = _citySide(), h = w;  // every city is square
    const bool freshModifiers = newCity || !m_modifier.IsValid();
    if (newCity || !m_values.IsValid()) m_values.Create(w, h, shift);
    if (freshModifiers) m_modifier.Create(w, h, shift);
    m_applied.clear();
    return freshModifiers;
  }
  // A new city's history (replacing any), or the loaded one (created when the
  // save lacked it), with its colour; false (error logged) when it cannot be made.
  bool _prepareHistory(bool newCity, const char* name, const char* error, uint32_t initial, const RGBAf& colour);
  // Drops the grids and the record (the history is a child: destroyed with
  // the tree).
  void _dropGrids() {
    if (goOccupantManager* s = _surface()) s->removeListeners(this);
    m_values.Destroy();
    m_modifier.Destroy();
    m_applied.clear();
    m_history = nullptr;
  }

  const char* m_layerName;
  cClassEffectTable& m_table;
  CellMapSized<TValue> m_values;     // "CellMap"
  CellMapSized<int16_t> m_modifier;  // "ModifierMap"
  tAppliedRecord m_applied;
};

// The history preparation needs goGraphInfo, which this header does not see.
bool PrepareGridHistory(cGridLayer* layer, bool newCity, const char* name, const char* error, uint32_t initial,
                        const RGBAf& colour, goGraphInfo*& history);

template <class TValue>
bool cModifierGridLayer<TValue>::_prepareHistory(bool newCity, const char* name, const char* error, uint32_t initial,
                                                 const RGBAf& colour) {
  return PrepareGridHistory(this, newCity, name, error, initial, colour, m_history);
}

}  // namespace Tarnwick
