// Instance objects and their shared templates.
#include "platform/serial/IInstanceObject.h"

#include "platform/file/File.h"

// (no values)
HX_INTERFACE_IMPL(IInstanceObject) {}

// (no values; templates are never saved among their parent's children)
HX_CLASS_IMPL_EX(IInstanceObject::Data, "Data", &IInstanceObject::s_typeInfo, &objNamedTree::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

// name    member   default
HX_CLASS_IMPL_EX(IInstanceObject::Data::Info, "Info", &IInstanceObject::Data::s_typeInfo, &AssetInfo::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}

namespace {
// Held but not owned: SetFactory overwrites the pointer without deleting the old factory, so
// whoever destroys that factory must pass null here.
AssetFactory* s_factory = nullptr;
}

// ---------------------------------------------------------------------------
// Description

Asset* IInstanceObject::Data::Info::_allocate() {
  // Loading asks for the general template class; the isA test below then narrows it to
  // m_dataClass, or to Data when no class was set. An object of another class is destroyed, not
  // returned.
  objSerial* obj = objSerial::_load(m_file, &Data::s_typeInfo);
  if (!obj) return nullptr;
  if (!obj->getClass()->isA(m_dataClass ? m_dataClass : &Data::s_typeInfo)) {
    obj->destroy();
    return nullptr;
  }
  // Data derives from objNamedTree first and Asset second, so the cast steps through Data to reach
  // the Asset part. _release goes back the same way, which needs the asset to be a Data.
  return static_cast<Asset*>(static_cast<Data*>(obj));
}

void IInstanceObject::Data::Info::_release(Asset* asset) {
  if (asset) static_cast<Data*>(asset)->destroy();
}

const Class* IInstanceObject::Data::Info::_getAssetClass() const {
  return m_dataClass ? m_dataClass : &Data::s_typeInfo;
}

int IInstanceObject::Data::Info::compare(const AssetInfo* other) const {
  // The result only tells same (0) from different (1); it gives no order, so it cannot be used for
  // sorting.
  if (!other || !other->getClass()->isA(&Info::s_typeInfo)) return 1;
  const Info* o = static_cast<const Info*>(other);
  return (o->m_dataClass == m_dataClass && AssetInfo::compare(other) == 0) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Template

objSerial* IInstanceObject::Data::_createInstance() const {
  // This is the factory that the template itself reports, not s_factory, so the new reference
  // comes from the template's own factory.
  AssetFactory* factory = getFactory();
  const Class* cls = getInstanceClass();
  if (!factory || !cls || !cls->getAllocator()) return nullptr;
  Base* b = cls->allocate();
  if (!b) return nullptr;
  // The interface part lies inside the object b, so the failure paths below destroy b and never
  // the part.
  IInstanceObject* part =
      static_cast<IInstanceObject*>(b->getClass()->getInterface(&IInstanceObject::s_typeInfo, b));
  if (!part || !b->getClass()->isA(&objSerial::s_typeInfo)) {
    b->destroy();
    return nullptr;
  }
  const AssetInfo* info = getInfo();
  const bool isInfo = info && info->getClass()->isA(&Info::s_typeInfo);
  // A description that is not an Info gives the instance no data file (-1), yet the reference is
  // still requested with that description.
  part->_copyAssetInfo(isInfo ? static_cast<const Info*>(info) : nullptr);
  // The reference is taken last; when it cannot be had, the half-made instance is destroyed, so a
  // caller never sees one without a template.
  if (!info || !factory->getReference(info, &part->m_data, true)) {
    b->destroy();
    return nullptr;
  }
  return static_cast<objSerial*>(static_cast<Object*>(b));
}

// ---------------------------------------------------------------------------
// Instance

AssetFactory* IInstanceObject::GetFactory() { return s_factory; }

void IInstanceObject::SetFactory(AssetFactory* factory) { s_factory = factory; }

void IInstanceObject::CollectGarbage() {
  if (s_factory) s_factory->collectGarbage();
}

// Only records the file. A template already held stays in m_data until _createData replaces it or
// _releaseData gives it back.
bool IInstanceObject::_setDataFile(const HX_FILE_REF& file) {
  m_dataFile = file;
  return true;
}

IInstanceObject::Data::Info* IInstanceObject::_createAssetInfo() {
  const Class* cls = _getDataClass();
  // The class test protects the static_cast in getData, which relies on every asset made from this
  // description being a Data.
  if (!cls || !cls->isA(&Data::s_typeInfo) || !File::valid(m_dataFile)) return nullptr;
  Data::Info* info = new Data::Info;
  if (!info) return nullptr;
  info->m_file = m_dataFile;
  info->m_dataClass = cls;
  return info;
}

void IInstanceObject::_copyAssetInfo(const Data::Info* info) { m_dataFile = info ? info->m_file : -1; }

bool IInstanceObject::_createData() {
  AssetFactory* factory = GetFactory();
  if (!factory) return false;
  Data::Info* info = _createAssetInfo();
  if (!info) return false;
  AssetRef ref;
  // The new reference goes into a local one first, so when the factory fails, m_data still holds
  // the earlier template.
  if (!factory->create(info, &ref)) return false;
  // A reference held before is given back only once the new one is had.
  m_data.release();
  m_data = ref;
  if (m_data.getAsset()) _onSetData();
  return true;
}

void IInstanceObject::_releaseData() { m_data.release(); }

IInstanceObject::Data* IInstanceObject::getData() const {
  Asset* a = m_data.getAsset();
  return a ? static_cast<Data*>(a) : nullptr;
}
