// Sequences: children one after another in batches; a looping sequence stays
// one batch ahead, and a random sequence walks a shuffled order.
#include "platform/effect/eiSequence.h"

#include "math/Math.h"
#include "platform/effect/EffectTarget.h"

// ---------------------------------------------------------------------------
// Registration

HX_CLASS_IMPL(eiSequence, eiTargeted) {
  // name     member   default
  REG_VALUE("Loop", m_loop,  false);
  REG_CHILD_FILTER("eiTargeted", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(eiSequence::Instance, "Instance", &eiSequence::s_typeInfo, &eiTargeted::Instance::s_typeInfo,
                 HX_ALLOC, 0) {}

HX_CLASS_IMPL(eiRandomSequence, eiSequence) {
  // name         member       default
  REG_VALUE("NoRepeat", m_noRepeat,  false);
}
HX_CLASS_IMPL_EX(eiRandomSequence::Instance, "Instance", &eiRandomSequence::s_typeInfo,
                 &eiSequence::Instance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(eiRandomSequence::Data, "Data", &eiRandomSequence::s_typeInfo, &EffectItem::Data::s_typeInfo,
                 HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// eiSequence

bool eiSequence::Instance::_setup() {
  // A null m_current tells _createSubInstances() that this is the first batch: it resets the
  // duration and begins at the first entry.
  m_current = nullptr;
  return true;
}

// Continues the chain while the current child is only just starting, so a looping sequence has its
// next batch ready before that child ends. Other children are ignored; otherwise one batch would
// be followed up several times.
void eiSequence::Instance::_onSubInstanceStart(EffectObject::Instance* sub) {
  if (sub != m_current.get() || isDone() || !m_item) return;
  const float d = sub->getDuration();
  // The next batch begins where this child ends: a start at 4.0 with duration 1.5 gives 5.5. A
  // duration of -1 has no known end and is left to _onSubInstanceFinished().
  if (d != -1.0f) m_item->_createSubInstances(this, sub->getStartTime() + d);
}

void eiSequence::Instance::_onSubInstanceFinished(EffectObject::Instance* sub) {
  if (sub != m_current.get() || isDone() || !m_item) return;
  // Only an unbounded child is followed up here, from the present time. A bounded one was already
  // followed up when it started, and without this test its next batch would be created twice.
  if (sub->getDuration() == -1.0f) m_item->_createSubInstances(this, m_time);
}

bool eiSequence::_runBatch(Instance* sequence, float time, const EffectObject* const* entries, int count,
                          int from, bool hadCurrent) const {
  // A looping sequence has no end of its own, so its duration is unbounded before any child is
  // created.
  if (m_loop) sequence->m_duration = -1.0f;

  EffectItem::Instance* lastCreated = nullptr;
  int created = 0;
  float t = time;
  // One pass from `start`; true when an unbounded child ended the batch.
  auto pass = [&](int start) {
    for (int i = start; i < count; ++i) {
      EffectObject::Instance* made =
          const_cast<EffectObject*>(entries[i])->createInstance(sequence, sequence->_getSubTarget(), t);
      // A child that could not be instantiated takes up no time: t stays where it is and the next
      // entry gets its place.
      if (!made) continue;
      EffectItem::Instance* sub = static_cast<EffectItem::Instance*>(made);
      ++created;
      lastCreated = sub;
      const float d = sub->getDuration();
      // Nothing can be placed after a child with no known end, so the batch breaks off here.
      // m_current marks the spot from which the remaining entries are created once that child
      // finishes.
      if (d == -1.0f) {
        sequence->m_duration = -1.0f;
        sequence->m_current = sub;
        return true;
      }
      // Counts from the start the child reports, not from t: a reported start of 1.0 with duration
      // 2.0 puts the next entry at 3.0, even if t was 0.5.
      t = sub->getStartTime() + d;
      // The duration only grows, to the latest end so far. Once an unbounded child has set it to
      // -1, later batches leave it at that.
      if (!m_loop && sequence->m_duration != -1.0f && t > sequence->m_duration) sequence->m_duration = t;
    }
    return false;
  };

  if (pass(from)) return true;
  if (m_loop) {
    // A batch that began after the current child and made nothing goes on from
    // the first entry, once: a pass over all entries that makes nothing ends
    // the looping instead of repeating for ever.
    if (hadCurrent && created == 0 && from != 0 && !sequence->isStopped()) {
      if (pass(0)) return true;
    }
    // The last child created triggers the next batch when it starts. If a continued batch made
    // nothing, m_current keeps its old child, whose follow-up has already happened, and so the
    // looping ends.
    if (count > 0 && !sequence->isStopped() && (created > 0 || !hadCurrent)) sequence->m_current = lastCreated;
  }
  return true;
}

namespace {

// A small array of entries: on the stack up to 16, else from the scratch category.
struct EntryArray {
  const EffectObject* local[16];
  const EffectObject** items;
  // The allocation can fail and leave items null, so callers test it before filling the array.
  explicit EntryArray(int n)
      : items(n <= 16 ? local
                      : static_cast<const EffectObject**>(MemoryManager::Alloc(MEM_TEMP, sizeof(EffectObject*) * n))) {}
  ~EntryArray() {
    if (items != local) MemoryManager::Free(MEM_TEMP, items);
  }
  // Copying is ruled out because a copy would free the same block again, or point into the local
  // array of the original.
  EntryArray(const EntryArray&) = delete;
  EntryArray& operator=(const EntryArray&) = delete;
};

int indexOf(const EffectObject* const* entries, int count, const EffectObject* item) {
  for (int i = 0; i < count; ++i)
    if (entries[i] == item) return i;
  return -1;
}

}  // namespace

bool eiSequence::_createSubInstances(EffectObject::Instance* instance, float time) const {
  Instance* sequence = static_cast<Instance*>(instance);
  const int n = _countChildren(this);
  EntryArray entries(n);
  if (!entries.items) return true;
  int i = 0;
  for (const EffectObject* c = _firstChild(this); c; c = _nextChild(c)) entries.items[i++] = c;
  const EffectItem::Instance* current = sequence->m_current.get();
  int from = 0;
  if (!current) {
    sequence->m_duration = 0.0f;
  } else {
    // Resumes after the current child's entry: with three entries and the current one at index 1,
    // from is 2. At index 2 it becomes 3, which ends a plain sequence and wraps a looping one to
    // 0. An item not found gives -1 + 1, so the batch starts at the first entry.
    from = indexOf(entries.items, n, current->m_item) + 1;
    if (from >= n) {
      if (!m_loop || sequence->isStopped()) return true;
      from = 0;
    }
  }
  return _runBatch(sequence, time, entries.items, n, from, current != nullptr);
}

// ---------------------------------------------------------------------------
// eiRandomSequence

EffectObject::Data* eiRandomSequence::_allocateData() const { return m_noRepeat ? new Data : nullptr; }

// Shuffles by drawing from a pool without putting back, so a child appears once per pass. With
// m_noRepeat, the item data remembers the last entry of the previous order, and only the first
// draw has to avoid it, since a repeat could occur only where two passes meet.
void eiRandomSequence::_buildRandomList(Instance* instance) const {
  instance->m_order.clear();
  Data* data = m_noRepeat ? static_cast<Data*>(instance->getEffect()->getItemData(this)) : nullptr;
  List<const EffectObject*, 0> pool;
  for (const EffectObject* c = _firstChild(this); c; c = _nextChild(c)) pool.append(c);
  RandomState& rs = instance->getRandomState();
  bool first = true;
  while (!pool.isEmpty()) {
    const int n = pool.getCount();
    auto nth = [&pool](int i) {
      auto it = pool.begin();
      while (i-- > 0) ++it;
      return *it;
    };
    int index;
    if (first && data && data->m_previous) {
      // With children A, B, C and B remembered, previous is 1 and the pick falls on index 0 or 2.
      // If the remembered child is not in the pool, previous stays -1 and the draw is
      // unrestricted.
      int previous = -1;
      for (int i = 0; i < n; ++i)
        if (nth(i) == data->m_previous) previous = i;
      bool forget = false;
      index = _pickIndex(n, previous, rs, &forget);
      if (forget) data->m_previous = nullptr;
    } else {
      // A single remaining child is taken without a draw, which leaves the random state untouched.
      index = n == 1 ? 0 : int(mt_rand(rs) % unsigned(n));
    }
    first = false;
    const EffectObject* picked = nth(index);
    pool.remove(picked);
    instance->m_order.append(picked);
  }
  // The last entry is stored, not the first, because it is the one that plays directly before the
  // next order.
  if (data && !instance->m_order.isEmpty()) data->m_previous = instance->m_order.getLast()->value;
}

bool eiRandomSequence::_createSubInstances(EffectObject::Instance* instance, float time) const {
  Instance* sequence = static_cast<Instance*>(instance);
  const EffectItem::Instance* current = sequence->m_current.get();
  if (!current) {
    sequence->m_duration = 0.0f;
    _buildRandomList(sequence);
  }
  int n = sequence->m_order.getCount();
  int from = 0;
  if (current) {
    // The position is looked up in the order that is still in place, so this must come before
    // _buildRandomList() replaces it.
    int at = -1, k = 0;
    for (const EffectObject* e : sequence->m_order) {
      if (e == current->m_item) at = k;
      ++k;
    }
    from = at < 0 ? 0 : at + 1;
    if (from >= n) {
      if (!m_loop || sequence->isStopped()) return true;
      // A finished pass is reshuffled. The count is read again and from returns to 0, as the old
      // position means nothing in the new order.
      _buildRandomList(sequence);
      n = sequence->m_order.getCount();
      from = 0;
    }
  }
  EntryArray entries(n);
  if (!entries.items) return true;
  int i = 0;
  for (const EffectObject* e : sequence->m_order) entries.items[i++] = e;
  return _runBatch(sequence, time, entries.items, n, from, current != nullptr);
}
