// The per-class effect tables of the grid layers: a record per registered
// occupant class, an occupant taking its kind's record from its data when the
// table has a kind column and the data carries it, else its class's record,
// else the nearest registered ancestor's, else zero; class answers are cached
// under the class.
#pragma once

#include <cassert>
#include <cstddef>

#include "common/Map.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Class.h"

namespace Tarnwick {

template <class Rec>
class ClassEffectTable {
public:
  struct Row {
    const char* name;  // scoped class name, "Tarnwick::goCoalPowerPlant"
    Rec rec;
  };

  // Empties the table and enters the rows whose class is registered, in row
  // order; a class not registered (a kind this build lacks) is skipped.
  // No table class may derive from another: the three ways of resolving an
  // ancestor (nearest depth, parent walk, first in key order) then agree.
  void Fill(const Row* rows, size_t count) {
    m_map.clear();
    m_tableCount = 0;
    for (size_t i = 0; i < count; ++i) {
      const Class* cls = Class::getClass(rows[i].name);
      if (!cls) {
        TW_LOG_INFO("class %s is not registered.\f", rows[i].name);
        continue;
      }
      m_map[cls] = rows[i].rec;
      ++m_tableCount;
    }
    assert(NoTableClassDerivesFromAnother());
  }
  void Clear() {
    m_map.clear();
    m_tableCount = 0;
  }
  bool IsEmpty() const { return m_tableCount == 0; }

  // The record of cls: its own, else the first ancestor's found walking up
  // the parents, else zero; cached under cls.
  Rec Lookup(const Class* cls) {
    if (!cls) return Rec();
    if (const Rec* own = m_map.find(cls)) return *own;
    Rec found = Rec();
    for (const Class* p = cls->getParent(); p; p = p->getParent()) {
      if (const Rec* r = m_map.find(p)) {
        found = *r;
        break;
      }
    }
    if (m_tableCount) m_map[cls] = found;
    return found;
  }
  // Reads an occupant's own record from its data: false when the data
  // carries none (then the class table answers).
  typedef bool (*KindColumn)(const goOccupant* occ, Rec& out);
  // The column a building kind's data gives, kept across Fill and Clear.
  void SetKindColumn(KindColumn column) { m_kindColumn = column; }
  // The occupant's record: its data's when the kind column reads one, else
  // its class's (Lookup).
  Rec Of(const goOccupant* occ) {
    Rec r = Rec();
    if (occ && m_kindColumn && m_kindColumn(occ, r)) return r;
    return occ ? Lookup(occ->getClass()) : Rec();
  }

  // The record entered or cached under exactly cls; null when none.
  const Rec* FindExact(const Class* cls) const { return cls ? m_map.find(cls) : nullptr; }

  // True when no class of the table derives from another class of it.
  bool NoTableClassDerivesFromAnother() const {
    for (auto* a = m_map.getFirst(); a; a = a->next)
      for (auto* b = m_map.getFirst(); b; b = b->next)
        if (a != b && a->key->isA(b->key)) return false;
    return true;
  }

private:
  Map<const Class*, Rec> m_map;
  size_t m_tableCount = 0;
  KindColumn m_kindColumn = nullptr;
};

}  // namespace Tarnwick
