// The queue both advice and petitions are kept in: a named tree whose Record
// children, oldest first, each may hold a ticker line. Record is a saved
// objTree with the members tickerID, waitTime, seen, showOnce, showLimited and
// isCurrent; kId names the member a record is found by. The queue adds no
// saved values of its own: the saved form is the derived queue's.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/advisor/tarnwick_ticker.h"
#include "platform/object/objNamedNode.h"
#include "platform/object/objVariable.h"

namespace Tarnwick {

template <class Record, uint32_t Record::*kId>
class RecordQueue : public objNamedTree {
public:
  RecordQueue() {}
  explicit RecordQueue(const char* name) : objNamedTree(name) {}
  // Withdraws the ticker line of every record still queued.
  ~RecordQueue() override {
    for (Record* r = First(); r; r = Next(r)) RemoveLine(r);
  }

  Record* First() const { return findChild<Record>(); }
  Record* Next(const Record* r) const { return findChild<Record>(r); }
  int Count() const { return getChildCount(&Record::s_typeInfo, false); }

  // The first record of id, or null.
  Record* Find(uint32_t id) const {
    for (Record* r = First(); r; r = Next(r)) {
      if (r->*kId == id) return r;
    }
    return nullptr;
  }

  // Withdraws the record's ticker line, if it has one.
  static void RemoveLine(Record* r) {
    if (!r->tickerID) return;
    Ticker::RemoveMessage(r->tickerID);
    r->tickerID = 0;
  }

  // Withdraws the record's line and destroys it.
  static void Drop(Record* r) {
    RemoveLine(r);
    r->destroy();
  }

  // Marks a record read (seen, line withdrawn) when it has a wait or is shown
  // once or for a limited time; false, untouched, otherwise.
  static bool MarkRead(Record* r) {
    if (!r->waitTime && !r->showOnce && !r->showLimited) return false;
    r->seen = true;
    RemoveLine(r);
    return true;
  }

  // Drops the first record of id; false without one.
  bool Remove(uint32_t id) {
    Record* r = Find(id);
    if (!r) return false;
    Drop(r);
    return true;
  }

  // Gives the record of id the value v (its child): the record, or null (v
  // not taken) without the record or v.
  Record* AddValue(uint32_t id, objVariable* v) {
    Record* r = Find(id);
    return r && v && r->addVariable(v) ? r : nullptr;
  }

  // Clears every record's current flag.
  void ClearCurrent() {
    for (Record* r = First(); r; r = Next(r)) r->isCurrent = false;
  }

  // Deletes every record without touching the ticker.
  void DeleteAll() {
    while (Record* r = First()) r->destroy();
  }

  // Calls step(record) for each record in order; step may destroy its record.
  template <class Step>
  void Sweep(Step step) {
    for (Record* r = First(); r;) {
      Record* next = Next(r);
      step(r);
      r = next;
    }
  }

  // One text per unseen record, filled by text(record, out): newest first
  // or in queue order. Each holds its own record's values only.
  template <class Str, class Text>
  void CollectUnseen(List<Str>& out, bool newestFirst, Text text) const {
    for (const Record* r = First(); r; r = Next(r)) {
      if (r->seen) continue;
      Str work;
      text(*r, work);
      if (newestFirst)
        out.prepend(work);
      else
        out.append(work);
    }
  }

protected:
  // Appends r; the queue owns it from here.
  void Append(Record* r) { _addChild(r, nullptr); }
};

}  // namespace Tarnwick
