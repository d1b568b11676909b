// Registration of the serialisation test classes.
#include "SerialClasses.h"

// Releases what serRoot owns and registers the serialisation test classes, linking serTemplate and
// serInstance to each other. Texts go back to MEM_MAIN and the contents of m_any to MEM_OBJECT, so
// whatever fills them must use those pools.
serRoot::~serRoot() {
  MemoryManager::Free(MEM_MAIN, m_title);
  MemoryManager::Free(MEM_MAIN, m_caption);
  m_any.reset(MEM_OBJECT);
}

static const int kListDefault[3] = {1, 2, 3};

// name          member       default
HX_CLASS_IMPL(serRoot, objNamedTree) {
  REG_VALUE("Count",   m_count,   3);
  REG_VALUE("Scale",   m_scale,   1.0f);
  REG_VALUE("Big",     m_big);
  REG_VALUE("Title",   m_title);
  REG_VALUE("Tag",     m_tag);
  REG_VALUE("Caption", m_caption);
  REG_VALUE("List",    m_list,    kListDefault);
  REG_FILE ("File",    m_file);
  REG_VALUE("Any",     m_any);
  // setLevel stores ten times its argument, so 4 arrives as 40 and shows that the function was
  // used.
  REG_VALUE_SET("Level", m_level, &serRoot::setLevel);
}

// name          member       default
HX_CLASS_IMPL(serLeaf, objNamedNode) {
  REG_VALUE("I8",      m_i8);
  REG_VALUE("U8",      m_u8);
  REG_VALUE("U16",     m_u16);
  REG_MASK ("Visible", m_flags,   0x4u, false);
  REG_CUSTOM("Id",     m_id,      uuid::cvt_UUID, &uuid::zero);
  REG_VALUE("On",      m_on);
}

// name          member       default
HX_CLASS_IMPL(serPanel, objNamedTree) {
  REG_VALUE("Volume",  m_volume,  5);
  // Applies to Volume, registered just before it; moving it below Plain would change which value
  // is a setting.
  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("Plain",   m_plain);
}

int serTemplate::s_loads = 0;

// Defined here because the header only forward-declares serInstance at that point.
const Class* serTemplate::getInstanceClass() const { return &serInstance::s_typeInfo; }

// name          member       default
HX_CLASS_IMPL(serTemplate, IInstanceObject::Data) {
  REG_VALUE("Cost",    m_cost);
}

// (no values)
HX_CLASS_IMPL(serInstance, objNamedNode) {
  REG_INTERFACE(IInstanceObject);
}

// name          member       default
HX_CLASS_IMPL(serPlain, objSerial) {
  REG_VALUE("X",       m_x);
}
