// What the daily grid layers share: the per-class effect table with its
// ancestor resolution and the building kinds' own column, the record of what each occupant applied (so a removal
// undoes exactly that whatever the occupant's state is by then), the weekly
// changed-area report, the histories and the stamping of effects onto a grid.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/Map.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "math/RGBAf.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

class goGraphInfo;
class goOccupantManager;

// The effect of one occupant class on a layer's modifier grid.
struct tClassEffect {
  int16_t effect = 0;
  uint8_t radius = 0;
};

// A kind column of two numbers (effect, radius in cells) of a building
// kind's data: Kind::Of(occ) gives the occupant's data, Has says whether it
// carries the column whole and in range.
template <class Kind, int32_t (Kind::*Column)[2], bool (Kind::*Has)() const>
bool KindEffectColumn(const goOccupant* occ, tClassEffect& out) {
  const Kind* d = Kind::Of(occ);
  if (!d || !(d->*Has)()) return false;
  out.effect = int16_t((d->*Column)[0]);
  out.radius = uint8_t((d->*Column)[1]);
  return true;
}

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

  // Reads an occupant's own effect from its data: false when the data
  // carries none (then the class table answers).
  typedef bool (*KindColumn)(const goOccupant* occ, tClassEffect& out);
  // The column a building kind's data gives, kept across Fill and Clear.
  void SetKindColumn(KindColumn column) { m_kindColumn = column; }
  // The occupant's effect: its data's when the kind column reads one, else
  // its class's (Lookup).
  tClassEffect Of(const goOccupant* occ) {
    tClassEffect e;
    if (occ && m_kindColumn && m_kindColumn(occ, e)) return e;
    return occ ? Lookup(occ->getClass()) : tClassEffect();
  }

private:
  Map<const Class*, tClassEffect> m_map;
  KindColumn m_kindColumn = nullptr;
};

// What one occupant put into a modifier grid: its effect over a rectangle.
struct tAppliedEffect {
  int16_t effect = 0;
  sIGZRectUint32 rect;
};

// What each occupant of a city applied (tens of thousands of entries: hashed).
typedef std::unordered_map<goOccupant*, tAppliedEffect> tAppliedRecord;

// One entry of such a record as a save keeps it: the occupant's anchor cell,
// the rectangle and up to four effects.
struct tSavedStamp {
  uint16_t anchorX, anchorZ, x0, z0, x1, z1;
  int16_t effect[4];
};

// The base of the daily grid layers: the agent of the day list that locks the
// city, the changed-area rectangle and the "Surface" manager it listens to.
class cGridLayer : public cLayerAgent {
public:
  cGridLayer() : cLayerAgent(kExecutionInterval_Day) {}

  bool IsAgentLocking() const override { return true; }
  const cChangedArea& GetChangedArea() const { return m_area; }

  // A record as a save keeps it: one buffer `name` of 20-byte entries in
  // little-endian order (anchor x, z, rectangle x0, z0, x1, z1 as 16 bits,
  // four 16-bit effects), sorted so that equal records save equal.
  static bool SaveStamps(gvFileIter* it, const char* name, std::vector<tSavedStamp>& stamps);
  // Reads it back; `present` false when the save has none (a save from
  // before it was kept). False when the buffer does not hold whole entries
  // or an entry lies off a map of side cells.
  static bool LoadStamps(gvFileIter* it, const char* name, uint32_t side, std::vector<tSavedStamp>& out,
                         bool& present);
  // Pairs each saved entry with the surface occupant that would make it:
  // `stampOf(occ, entry)` fills what the occupant would stamp (false when it
  // stamps nothing), `take(occ, entry)` receives each pair. Entries no
  // occupant makes are logged and left out.
  template <class StampOf, class Take>
  void _matchStamps(const char* layer, std::vector<tSavedStamp>& saved, StampOf stampOf, Take take) const {
    SortStamps(saved);
    std::vector<bool> used(saved.size(), false);
    size_t matched = 0;
    goOccupantIterator it;
    goOccupantManager* surface = _surface();
    if (surface && surface->GetOccupants(it, nullptr, nullptr))
      for (goOccupant* o = it.Current(); o; o = it.Next()) {
        tSavedStamp s{};
        if (!stampOf(o, s)) continue;
        for (size_t i = LowerStamp(saved, s); i < saved.size() && SameStamp(saved[i], s); ++i)
          if (!used[i]) {
            used[i] = true;
            ++matched;
            take(o, saved[i]);
            break;
          }
      }
    if (matched != saved.size()) _warnUnmatched(layer, saved.size() - matched);
  }
  static void SortStamps(std::vector<tSavedStamp>& stamps);
  static size_t LowerStamp(const std::vector<tSavedStamp>& sorted, const tSavedStamp& s);
  static bool SameStamp(const tSavedStamp& a, const tSavedStamp& b);
  static void _warnUnmatched(const char* layer, size_t count);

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
    const tClassEffect e = type == 0 ? m_table.Of(occ) : tClassEffect();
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

  // The grids and what each occupant stamped ("Applied").
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override {
    if (!settings) {
      if (!CellGrid::Save(it, "CellMap", m_values) || !CellGrid::Save(it, "ModifierMap", m_modifier)) return false;
      std::vector<tSavedStamp> stamps;
      stamps.reserve(m_applied.size());
      for (const auto& [occ, a] : m_applied) {
        uint32_t x = 0, z = 0;
        occ->GetLocationInCellCoords(x, z);
        stamps.push_back(tSavedStamp{uint16_t(x), uint16_t(z), uint16_t(a.rect.x0), uint16_t(a.rect.z0),
                                     uint16_t(a.rect.x1), uint16_t(a.rect.z1), {a.effect, 0, 0, 0}});
      }
      if (!SaveStamps(it, "Applied", stamps)) return false;
    }
    return cLayerAgent::_postSaveObject(it, reference, settings);
  }
  bool _postLoadObject(gvFileIter* it, bool settings) override {
    if (!settings) {
      if (!_loadGrid(it, m_layerName, "CellMap", m_values)) return false;
      if (!_loadGrid(it, m_layerName, "ModifierMap", m_modifier)) return false;
      m_applied.clear();
      if (!LoadStamps(it, "Applied", _citySide(), m_savedStamps, m_stampsLoaded)) {
        TW_LOG_ERROR("%s: ^R'Applied' does not fit the city: the save is corrupt.^^\f",
                              m_layerName);
        return false;
      }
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
    if (freshModifiers) m_stampsLoaded = false;
    return freshModifiers;
  }
  // A loaded city takes up the saved record of who stamped what onto the
  // saved modifier grid, so that removals undo what the live city stamped;
  // false (nothing done) for a new city or a save without the record.
  bool _resumeRecord() {
    if (!m_stampsLoaded) return false;
    m_stampsLoaded = false;
    m_applied.clear();
    _matchStamps(m_layerName, m_savedStamps, [this](goOccupant* o, tSavedStamp& out) {
      const tClassEffect e = m_table.Of(o);
      if (e.effect == 0 || !m_modifier.IsValid()) return false;
      uint32_t x = 0, z = 0;
      o->GetLocationInCellCoords(x, z);
      const sIGZRectUint32 r = ReachOf(o, e.radius, m_modifier.Width(), m_modifier.Height());
      out = tSavedStamp{uint16_t(x), uint16_t(z), uint16_t(r.x0), uint16_t(r.z0), uint16_t(r.x1), uint16_t(r.z1),
                        {e.effect, 0, 0, 0}};
      return true;
    }, [this](goOccupant* o, const tSavedStamp& s) {
      tAppliedEffect a;
      a.effect = s.effect[0];
      a.rect = sIGZRectUint32{s.x0, s.z0, s.x1, s.z1};
      m_applied[o] = a;
    });
    m_savedStamps.clear();
    return true;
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
  std::vector<tSavedStamp> m_savedStamps;  // "Applied" as read, until SimulationBegin
  bool m_stampsLoaded = false;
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
