// The catalogue's building kinds read from the building sets: a walk over
// the sets' nodes and their data, and the numbers and traffic type of each
// class's first kind.
#include "game/building/tarnwick_buildingkinds.h"

#include <cstring>
#include <map>
#include <mutex>

#include "game/building/tarnwick_gobuilding.h"
#include "game/occupant/tarnwick_occupantset.h"
#include "platform/file/File.h"
#include "platform/object/objSerial.h"

namespace Tarnwick {
namespace BuildingKinds {

namespace {

int isDataFile(const char* name) {
  const size_t n = std::strlen(name);
  return n > 4 && std::strcmp(name + n - 4, ".gvf") == 0;
}

int byName(const void* a, const void* b) { return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)); }

}  // namespace

bool Visit(const char* folder, const Visitor& visit) {
  char (*files)[File::kMaxPath] = nullptr;
  const int count = File::scanDir(folder, &files, isDataFile, byName);
  for (int i = 0; i < count; ++i) {
    const std::string path = files[i];
    BuildingSet* set = static_cast<BuildingSet*>(
        objSerial::_load(File::registerFilename(path.c_str(), true), &BuildingSet::s_typeInfo));
    if (!set) {
      visit(path, nullptr, nullptr);
      continue;
    }
    set->load();
    for (const objNode* n = set->getChildren(); n; n = n->getNext())
      if (hxNodeIsA(n, &BuildingSet::Node::s_typeInfo))
        visit(path, n, static_cast<const BuildingSet::Node*>(n)->getData());
    set->destroy();
  }
  if (count > 0) File::scanDirFree(files);
  return count > 0;
}

namespace {

// What the catalogue gives a class: its first complete kind's numbers.
struct ClassKind {
  std::string numbers;
  int32_t trafficType;
};

// The class's entry, null when no kind of the class carries every number.
// The sets are read until a folder of them is found (a run may find its data
// later).
const ClassKind* classKind(const Class* cls) {
  static std::mutex s_lock;
  static std::map<const Class*, ClassKind> s_kinds;
  static bool s_read = false;
  const std::lock_guard<std::mutex> hold(s_lock);
  if (!s_read)
    s_read = Visit(kSetsFolder, [](const std::string&, const objNode*, const goOccupant::Data* data) {
      const goBuilding::Data* kind = hxIsA<goBuilding::Data>(data) ? static_cast<const goBuilding::Data*>(data) : nullptr;
      if (kind && kind->MissingNumbers().empty())
        s_kinds.emplace(kind->getInstanceClass(), ClassKind{kind->NumbersText(), kind->m_trafficType});
    });
  const auto at = s_kinds.find(cls);
  return at == s_kinds.end() ? nullptr : &at->second;
}

}  // namespace

const std::string& NumbersOf(const Class* cls) {
  static const std::string s_none;
  const ClassKind* kind = classKind(cls);
  return kind ? kind->numbers : s_none;
}

bool TrafficTypeOf(const Class* cls, int32_t& type) {
  const ClassKind* kind = classKind(cls);
  if (kind) type = kind->trafficType;
  return kind != nullptr;
}

}  // namespace BuildingKinds
}  // namespace Tarnwick
