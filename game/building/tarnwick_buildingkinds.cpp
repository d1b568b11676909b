// The catalogue's building kinds read from the building sets: a walk over
// the sets' nodes and their data, and the numbers of each class's first kind.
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

const std::string& NumbersOf(const Class* cls) {
  static std::mutex s_lock;
  static std::map<const Class*, std::string> s_numbers;
  static bool s_read = false;
  static const std::string s_none;
  const std::lock_guard<std::mutex> hold(s_lock);
  // Read until a folder of sets is found (a run may find its data later).
  if (!s_read)
    s_read = Visit(kSetsFolder, [](const std::string&, const objNode*, const goOccupant::Data* data) {
      const goBuilding::Data* kind = hxIsA<goBuilding::Data>(data) ? static_cast<const goBuilding::Data*>(data) : nullptr;
      if (kind && kind->MissingNumbers().empty()) s_numbers.emplace(kind->getInstanceClass(), kind->NumbersText());
    });
  const auto at = s_numbers.find(cls);
  return at == s_numbers.end() ? s_none : at->second;
}

}  // namespace BuildingKinds
}  // namespace Tarnwick
