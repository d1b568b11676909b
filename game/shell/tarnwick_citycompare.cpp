// The live city against its reload, group by group and value by value.
#include "game/shell/tarnwick_citycompare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/gv/gvFile.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

namespace {

const char* identText(const Identifier& id) {
  const char* text = identIsNone(id) ? nullptr : gvFile::GetIdentifierValue(id);
  return text ? text : "";
}

// Whether the group's per-age arrays hold a value the load refuses (not
// finite, or below 0).
bool refusedDemographics(const gvGroup* g) {
  static const char* const arrays[] = {"mEQ", "mHQ", "mAgeStructure", "mLifeExpectancy"};
  for (const gvValue* v = g ? g->firstValue : nullptr; v; v = v->next) {
    bool named = false;
    for (const char* a : arrays) named = named || !std::strcmp(identText(v->name), a);
    if (!named || v->value.getType() != VAL_FLOAT32) continue;
    const unsigned n = v->value.getCount() > 1 ? v->value.getCount() : 1;
    const unsigned char* base = n > 1 ? v->value.data.data.bytes : reinterpret_cast<const unsigned char*>(&v->value.data.data);
    for (unsigned i = 0; base && i < n; ++i) {
      float x;
      std::memcpy(&x, base + 4 * i, 4);
      if (!std::isfinite(x) || x < 0.0f) return true;
    }
  }
  return false;
}

// Whether the live disaster layer keeps fewer waits than its seven monthly
// managers: a disaster of one of them ran, and a load, which loses it, draws
// that manager's wait anew.
bool monthlyDisasterRan(const gvGroup* g) {
  for (const gvValue* v = g ? g->firstValue : nullptr; v; v = v->next)
    if (!std::strcmp(identText(v->name), "DisasterWaits"))
      return v->value.getType() == VAL_BUFFER && v->value.getCount() < 7 * 3 * sizeof(uint32_t);
  return true;
}

}  // namespace

const std::vector<CityLoadChange>& CityLoadChanges() {
  static const std::vector<CityLoadChange> s_changes = {
      // The live city offers a qualifying ordinance in one month of ten, by a
      // draw; a city that begins (new or loaded) offers at once every
      // ordinance whose year has come.
      {"Game/goCity/goOrdinanceLayer/Ordinance*.available", "true", nullptr,
       "the start rule offers every ordinance whose year has come"},
      // The saved per-age arrays hold a value that is not a share, an age or
      // a quotient (a fault of the monthly model, not of the save): the load
      // starts the demographics anew.
      {"Game/goCity/goResidentialLayer.*", nullptr, refusedDemographics,
       "the load starts the demographics anew from per-age arrays holding a value below 0"},
      // A loaded city drops its saved advice and petitions; each advisor
      // queues at once what its rules give, in its rules' order.
      {"Game/goCity/goAdvisor*/AdviceQueue Advice*", nullptr, nullptr,
       "a load drops the saved advice and the advisors queue it anew"},
      // The start rule's offers reach the advisors as new ordinances in the
      // ordinances' order, and each queues its help in that order.
      {"Game/goCity/goAdvisor*/AdviceQueue Ordinances*", nullptr, nullptr,
       "the advisors give their ordinance help in the order the start rule offers the ordinances"},
      {"Game/goCity/goPetitionerManager/PetitionerQueue*", nullptr, nullptr,
       "a load drops the saved petitions and they are raised anew"},
      // A loaded city runs no disaster: the set-up clears the running
      // disasters' cost.
      {"Game/goCity/goDisasterLayer.mTotalDisasterCost", nullptr, nullptr,
       "a loaded city runs no disaster and its set-up clears their cost"},
      // A monthly disaster running when the city is saved is lost with the
      // load, and its manager draws a new wait as when it ends.
      {"Game/goCity/goDisasterLayer.DisasterWaits", nullptr, monthlyDisasterRan,
       "a loaded city runs no disaster and the manager of one that ran draws a new wait"},
  };
  return s_changes;
}

namespace {

// Whether `text` matches `pattern`, where '*' matches any run of characters.
bool globMatch(const char* pattern, const char* text) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == *text) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return !*pattern;
}

// The bytes of element i of a scalar value (inline when single).
const unsigned char* elementBytes(const Value& v, unsigned i) {
  const e_ValueType t = v.getType();
  const unsigned width = t == VAL_FILE ? sizeof(HX_FILE_REF) : ValueType::elementSize(t);
  const bool outOfLine = t == VAL_INT64 || t == VAL_FILE || v.getCount() > 1;
  const unsigned char* base = outOfLine ? v.data.data.bytes : reinterpret_cast<const unsigned char*>(&v.data.data);
  return base ? base + size_t(i) * width : nullptr;
}

// Element i of a scalar value as text.
std::string elementText(const Value& v, unsigned i) {
  const unsigned char* p = elementBytes(v, i);
  if (!p) return "?";
  char buf[64];
  std::to_chars_result r{buf, std::errc()};
  switch (v.getType()) {
    case VAL_BOOL: return *p ? "true" : "false";
    case VAL_INT8: r = std::to_chars(buf, buf + sizeof buf, int(*reinterpret_cast<const int8_t*>(p))); break;
    case VAL_UINT8: r = std::to_chars(buf, buf + sizeof buf, int(*p)); break;
    case VAL_UINT16: {
      uint16_t x;
      std::memcpy(&x, p, 2);
      r = std::to_chars(buf, buf + sizeof buf, int(x));
      break;
    }
    case VAL_INT32: case VAL_FILE: {
      int32_t x;
      std::memcpy(&x, p, 4);
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
    case VAL_UINT32: {
      uint32_t x;
      std::memcpy(&x, p, 4);
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
    case VAL_FLOAT32: {
      float x;
      std::memcpy(&x, p, 4);
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
    case VAL_INT64: {
      long long x;
      std::memcpy(&x, p, 8);
      r = std::to_chars(buf, buf + sizeof buf, x);
      break;
    }
    default: return "?";
  }
  return std::string(buf, r.ptr);
}

// A whole value as text (an array by its count; texts quoted).
std::string valueText(const Value& v) {
  switch (v.getType()) {
    case VAL_STRING: return std::string("\"") + (v.data.data.str ? v.data.data.str : "") + "\"";
    case VAL_UTF16: {
      std::string s = "\"";
      for (const unsigned short* c = v.data.data.utf16; c && *c; ++c) s += *c < 0x80 ? char(*c) : '?';
      return s + "\"";
    }
    case VAL_CUSTOM: {
      const CustomValueType* cvt = v.type.getConverter();
      unsigned char* text = nullptr;
      if (!cvt || !cvt->write(MEM_TEMP, &text, v.data.data.p) || !text) return "(custom)";
      std::string s(reinterpret_cast<const char*>(text));
      MemoryManager::Free(MEM_TEMP, text);
      return s.size() > 120 ? s.substr(0, 120) + "..." : s;
    }
    default: break;
  }
  if (ValueType::elementSize(v.getType()) == 0 && v.getType() != VAL_FILE)
    return std::string("(") + (ValueType::getTypeName(v.getType()) ? ValueType::getTypeName(v.getType()) : "?") + ")";
  if (v.getCount() > 1) return std::to_string(v.getCount()) + " values";
  return elementText(v, 0);
}

class Walker {
public:
  explicit Walker(std::vector<CityDifference>& out) : m_out(out) {}

  void Groups(const gvGroup* live, const gvGroup* reload, const std::string& path) {
    _values(live, reload, path);
    // Children matched by type, name and occurrence.
    std::vector<Kin> kin, back;
    _kin(live, reload, kin, back);
    size_t i = 0;
    for (const gvGroup* a = live->firstChild; a; a = a->next, ++i) {
      const std::string here = _below(path) + _groupName(a) + _occurrence(kin[i]);
      if (!kin[i].partner) {
        m_live = live;
        _add(here, "present", "missing");
        continue;
      }
      Groups(a, kin[i].partner, here);
    }
    i = 0;
    for (const gvGroup* b = reload->firstChild; b; b = b->next, ++i) {
      m_live = live;
      if (!back[i].partner) _add(_below(path) + _groupName(b) + _occurrence(back[i]), "missing", "present");
    }
  }

private:
  // A child among its siblings: the k-th (from 0) of `all` of its type and
  // name, and the other parent's child of the same type, name and
  // occurrence (none when it has fewer of them).
  struct Kin {
    const gvGroup* partner = nullptr;
    size_t k = 0, all = 0;
  };
  struct Child {
    uint64_t key;
    size_t at;
    const gvGroup* group;
  };
  // The children of `parent` by type and name, each kind in sibling order.
  static std::vector<Child> _sorted(const gvGroup* parent) {
    std::vector<Child> v;
    size_t at = 0;
    for (const gvGroup* c = parent->firstChild; c; c = c->next)
      v.push_back({(uint64_t(c->type) << 32) | c->name, at++, c});
    std::stable_sort(v.begin(), v.end(), [](const Child& x, const Child& y) { return x.key < y.key; });
    return v;
  }
  // The kin of each child of `live` and of `reload`, each in sibling order,
  // from one sort of each side.
  static void _kin(const gvGroup* live, const gvGroup* reload, std::vector<Kin>& kin, std::vector<Kin>& back) {
    const std::vector<Child> a = _sorted(live), b = _sorted(reload);
    _match(a, b, kin);
    _match(b, a, back);
  }
  // Each of `mine` (sorted) matched with `theirs` (sorted), into `kin` by
  // sibling order.
  static void _match(const std::vector<Child>& mine, const std::vector<Child>& theirs, std::vector<Kin>& kin) {
    kin.assign(mine.size(), Kin());
    size_t t = 0;
    for (size_t run = 0; run < mine.size();) {
      size_t end = run;
      while (end < mine.size() && mine[end].key == mine[run].key) ++end;
      while (t < theirs.size() && theirs[t].key < mine[run].key) ++t;
      size_t theirEnd = t;
      while (theirEnd < theirs.size() && theirs[theirEnd].key == mine[run].key) ++theirEnd;
      for (size_t j = run; j < end; ++j) {
        Kin& m = kin[mine[j].at];
        m.k = j - run;
        m.all = end - run;
        if (t + m.k < theirEnd) m.partner = theirs[t + m.k].group;
      }
      run = end;
      t = theirEnd;
    }
  }
  static std::string _below(const std::string& path) { return path.empty() ? path : path + "/"; }
  static std::string _groupName(const gvGroup* g) {
    std::string s = identText(g->type);
    if (s.rfind("Tarnwick::", 0) == 0) s.erase(0, 10);
    if (!identIsNone(g->name)) s += std::string(" ") + identText(g->name);
    return s;
  }
  // "[k]" for the k-th (from 0) of several siblings of one type and name.
  static std::string _occurrence(const Kin& m) {
    if (m.all < 2) return std::string();
    char text[24];
    std::snprintf(text, sizeof text, "[%zu]", m.k);
    return text;
  }
  static const gvValue* _valueNamed(const gvGroup* g, const Identifier& name) {
    for (const gvValue* v = g->firstValue; v; v = v->next)
      if (v->name == name) return v;
    return nullptr;
  }

  void _values(const gvGroup* live, const gvGroup* reload, const std::string& path) {
    m_live = live;
    for (const gvValue* a = live->firstValue; a; a = a->next) {
      const std::string here = path + "." + identText(a->name);
      const gvValue* b = _valueNamed(reload, a->name);
      if (!b) {
        _add(here, valueText(a->value), "missing");
        continue;
      }
      _compare(a->value, b->value, here);
    }
    for (const gvValue* b = reload->firstValue; b; b = b->next)
      if (!_valueNamed(live, b->name)) _add(path + "." + identText(b->name), "missing", valueText(b->value));
  }

  void _compare(const Value& a, const Value& b, const std::string& path) {
    if (!a.type.sameAs(b.type) && !(a.getType() == VAL_CUSTOM && b.getType() == VAL_CUSTOM)) {
      _add(path, valueText(a) + " (" + ValueType::getTypeName(a.getType()) + ")",
           valueText(b) + " (" + ValueType::getTypeName(b.getType()) + ")");
      return;
    }
    if (a.compare(&b, unsigned(-1)) == 0) return;
    if (a.getType() == VAL_BUFFER) {
      // Bytes (a grid, a packed table): the first differing byte and how many differ.
      const unsigned char* x = a.data.data.bytes;
      const unsigned char* y = b.data.data.bytes;
      unsigned first = 0, differing = 0;
      for (unsigned i = 0; x && y && i < a.type.count; ++i) {
        if (x[i] == y[i]) continue;
        if (differing++ == 0) first = i;
      }
      _add(path + "[" + std::to_string(first) + "]", x ? std::to_string(x[first]) : "?",
           (y ? std::to_string(y[first]) : "?") + " (" + std::to_string(differing) + " of " +
               std::to_string(a.type.count) + " bytes differ)");
      return;
    }
    if (a.getCount() <= 1 || ValueType::elementSize(a.getType()) == 0) {
      _add(path, valueText(a), valueText(b));
      return;
    }
    // An array: the first differing element and how many differ.
    unsigned first = 0, differing = 0;
    for (unsigned i = 0; i < a.getCount(); ++i) {
      if (a.compare(&b, i) == 0) continue;
      if (differing++ == 0) first = i;
    }
    if (differing == 0) return;
    std::string note = differing > 1 ? " (" + std::to_string(differing) + " of " + std::to_string(a.getCount()) +
                                           " elements differ)"
                                     : "";
    _add(path + "[" + std::to_string(first) + "]", elementText(a, first), elementText(b, first) + note);
  }

  void _add(const std::string& path, const std::string& live, const std::string& reload) {
    CityDifference d;
    d.path = path;
    d.live = live;
    d.reload = reload;
    for (const CityLoadChange& c : CityLoadChanges())
      if (globMatch(c.path, path.c_str()) && (!c.reload || reload == c.reload) && (!c.when || c.when(m_live))) {
        d.allowedBecause = c.why;
        break;
      }
    m_out.push_back(std::move(d));
  }

  std::vector<CityDifference>& m_out;
  const gvGroup* m_live = nullptr;  // the live group whose values are being compared
};

}  // namespace

bool CompareCityData(const std::string& live, const std::string& reload, std::vector<CityDifference>& out,
                     std::string& error) {
  out.clear();
  std::unique_ptr<gvFile> a(new gvFile), b(new gvFile);
  if (!a->load(reinterpret_cast<const unsigned char*>(live.data()), live.size()) || !a->getRoot() ||
      !a->getRoot()->firstChild) {
    error = "the live city's data do not read as a game tree";
    return false;
  }
  if (!b->load(reinterpret_cast<const unsigned char*>(reload.data()), reload.size()) || !b->getRoot() ||
      !b->getRoot()->firstChild) {
    error = "the reload's data do not read as a game tree";
    return false;
  }
  MutexLock lockA(a->getLock());
  MutexLock lockB(b->getLock());
  Walker(out).Groups(a->getRoot(), b->getRoot(), "");

  return true;
}

std::string DescribeDifferences(const std::vector<CityDifference>& diffs, bool unexplainedOnly, size_t limit) {
  std::string text;
  size_t shown = 0, rest = 0;
  for (const CityDifference& d : diffs) {
    if (unexplainedOnly && d.allowedBecause) continue;
    if (shown == limit) {
      ++rest;
      continue;
    }
    ++shown;
    text += "  " + d.path + ": live " + d.live + ", reload " + d.reload + "\n";
  }
  if (rest) text += "  and " + std::to_string(rest) + " more\n";
  return text;
}

namespace {

// The differences between two snapshots no load change explains, into
// `report` after `heading`; false when there are any or either side does not
// read.
bool reportDifferences(const std::string& live, const std::string& reloaded, const char* heading,
                       std::string& report) {
  std::vector<CityDifference> diffs;
  std::string error;
  if (!CompareCityData(live, reloaded, diffs, error)) {
    report = error;
    return false;
  }
  report = DescribeDifferences(diffs, true);
  if (report.empty()) return true;
  report = heading + report;
  return false;
}

}  // namespace

bool CheckSaveAndReload(HeadlessCity& sim, const char* path, tGameSpeed speed, std::string& report) {
  report.clear();
  std::string live, reloaded;
  if (!sim.Snapshot(live)) {
    report = "the live city's data cannot be written";
    return false;
  }
  if (!sim.Save(path) || !sim.Load(path, speed)) {
    report = std::string("save and load: ") + sim.error();
    return false;
  }
  if (!sim.Snapshot(reloaded)) {
    report = "the reload's data cannot be written";
    return false;
  }
  return reportDifferences(live, reloaded, "the reload differs from the live city:\n", report);
}

bool CheckRunOnAfterReload(HeadlessCity& sim, const char* path, tGameSpeed speed, unsigned days,
                           std::string& report) {
  report.clear();
  std::string live, reloaded;
  if (!sim.Save(path) || !sim.RunDays(days) || !sim.Snapshot(live) || !sim.Load(path, speed) ||
      !sim.RunDays(days) || !sim.Snapshot(reloaded) || !sim.Load(path, speed)) {
    report = std::string("save, run on and load: ") + sim.error();
    return false;
  }
  const std::string heading = "the reload run on " + std::to_string(days) + " days differs from the live city:\n";
  return reportDifferences(live, reloaded, heading.c_str(), report);
}

}  // namespace Tarnwick
