// Assets and their descriptions: identity by FILE values, hashing, and the
// reference handle.
#include "platform/asset/Asset.h"

#include "platform/asset/AssetFactory.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/reflect/ClassValue.h"

// name         member   default  (AssetInfo has no values of its own)
HX_CLASS_IMPL(AssetInfo, Object) {}

Asset::~Asset() {}

AssetInfo::~AssetInfo() {}

namespace {

// Calls f(ref) for every reference held by the FILE values among the first
// `count` entries of the table.
template <class F>
void forEachFileRef(const AssetInfo* info, const ValueTableEntry* table, int count, F&& f) {
  for (int i = 0; i < count; ++i) {
    const ClassValue* v = table[i].value;
    if (!v || v->getValueType() != VAL_FILE) continue;
    const HX_FILE_REF* refs = static_cast<const HX_FILE_REF*>(v->getMemberAddress(info));
    // A count of 0 or 1 both mean a single reference; a larger count is an array stored at the
    // member's address.
    const unsigned n = v->getCount() > 1 ? v->getCount() : 1;
    for (unsigned k = 0; k < n; ++k) f(refs[k]);
  }
}

// Looks at the half-open range from..to, so compare can ask just for the values a derived class
// adds.
bool hasFileValue(const ValueTableEntry* table, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (table[i].value && table[i].value->getValueType() == VAL_FILE) return true;
  }
  return false;
}

}  // namespace

// Descriptions of two classes can match only if one class derives from the other. The FILE values
// of the base are then compared element by element; other values are ignored.
int AssetInfo::compare(const AssetInfo* other) const {
  if (!other) return 1;
  const Class* a = getClass();
  const Class* b = other->getClass();
  const Class* common;
  if (a == b) {
    common = a;
  } else if (a->isA(b)) {
    common = b;
    // A FILE value added by the derived class has no partner in the base, so the two cannot match.
    // This relies on a derived table listing the base's entries first.
    if (hasFileValue(a->getValueTable(), b->getValueCount(), a->getValueCount())) return 1;
  } else if (b->isA(a)) {
    common = a;
    if (hasFileValue(b->getValueTable(), a->getValueCount(), b->getValueCount())) return 1;
  } else {
    return 1;
  }
  const ValueTableEntry* table = common->getValueTable();
  if (!table) return 1;
  // With no FILE value found the result is 1, even for an object compared with itself, so a
  // factory's look-up does not share such an asset.
  int compared = 0;
  for (int i = 0; i < common->getValueCount(); ++i) {
    const ClassValue* v = table[i].value;
    if (!v || v->getValueType() != VAL_FILE) continue;
    const HX_FILE_REF* mine = static_cast<const HX_FILE_REF*>(v->getMemberAddress(this));
    const HX_FILE_REF* theirs = static_cast<const HX_FILE_REF*>(v->getMemberAddress(other));
    const unsigned n = v->getCount() > 1 ? v->getCount() : 1;
    for (unsigned k = 0; k < n; ++k) {
      if (mine[k] != theirs[k]) return 1;
    }
    ++compared;
  }
  return compared > 0 ? 0 : 1;
}

void AssetInfo::logFiles() const {
  const Class* cls = getClass();
  const ValueTableEntry* table = cls->getValueTable();
  if (!table) return;
  for (int i = 0; i < cls->getValueCount(); ++i) {
    const ClassValue* v = table[i].value;
    if (!v || v->getValueType() != VAL_FILE) continue;
    const HX_FILE_REF* refs = static_cast<const HX_FILE_REF*>(v->getMemberAddress(this));
    const unsigned n = v->getCount() > 1 ? v->getCount() : 1;
    for (unsigned k = 0; k < n; ++k) {
      const char* name = File::getFilename(refs[k]);
      TW_LOG_ERROR("%s: ^Y%s^^\f", v->getName(), name ? name : "");
    }
  }
}

// Returning null makes the factory's create fail, so a description that is to yield assets has to
// override this.
Asset* AssetInfo::_allocate() { return nullptr; }
Asset* AssetInfo::_allocateWithClient(Object*) { return nullptr; }
void AssetInfo::_release(Asset*) {}
const Class* AssetInfo::_getAssetClass() const { return nullptr; }

// Uses FILE values alone, as compare does, so matching descriptions land in the same bucket. An
// override of either has to keep that, or look-ups miss existing assets.
int AssetInfo::_getHashIndex(int buckets) const {
  if (buckets <= 0) return -1;
  const Class* cls = getClass();
  uint32_t h = 5381;
  if (cls->getValueTable()) {
    forEachFileRef(this, cls->getValueTable(), cls->getValueCount(), [&h](HX_FILE_REF ref) {
      // One valid reference 4 gives 5381 x 33 + 5 = 177578, which is bucket 20 of 101. Without a
      // valid reference the bucket is 5381 % 101 = 28.
      if (File::valid(ref)) h = h * 33u + static_cast<uint32_t>(ref + 1);
    });
  }
  return static_cast<int>(h % static_cast<uint32_t>(buckets));
}

// Does nothing on an orphan node, whose asset is already null.
void AssetRef::addRef() {
  if (node && node->asset && node->asset->getFactory()) {
    node->asset->getFactory()->addReference(this);
  }
}

// The way back to the factory leads through the asset. Once that is gone, _releaseOrphan does the
// counting without a factory.
void AssetRef::release() {
  if (!node) return;
  if (node->asset && node->asset->getFactory()) {
    node->asset->getFactory()->release(this);
    return;
  }
  AssetFactory::_releaseOrphan(this);
}
