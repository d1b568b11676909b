// Registration of the sample classes used by the reflection tests.
#include "SampleClasses.h"

#include "platform/memory/MemoryManager.h"

// Defines the converters, default arrays and registration bodies behind the sample classes. Each
// registration body ties value names to members, defaults, converters and set functions.
// SampleChild then adjusts flags on values it inherits from SampleAll, and the remaining classes
// register little beyond their scope and parent.
HX_NAMESPACE_DEFINE(Tarnwick)

namespace sample {
// The numbers are 0, 1 and 7, so 2 has no name and cannot be written as text.
const cvtEnum<e_Mode> s_cvt_e_Mode_("e_Mode", MODE_A, {{"MODE_A", MODE_A}, {"MODE_B", MODE_B}, {"MODE_C", MODE_C}});
const cvtFlags s_cvt_e_Flags_({{"UF_SLEEPING", UF_SLEEPING}, {"UF_PROPERTIES", UF_PROPERTIES}});
}  // namespace sample

static const int kDefInts[3] = {1, 2, 3};
static const float kDefFloats[2] = {0.5f, -1.0f};
static const long long kDefI64s[2] = {10, -20};
// Passed by address below, so it needs static storage that outlives the registration body.
static const unsigned kDefFlags = sample::UF_SLEEPING;

HX_INTERFACE_IMPL(ISampleAgent) {}

SampleAll::SampleAll() {}
// The owned texts must come from MEM_MAIN and the contents of m_value from MEM_OBJECT. m_lastText
// is only a borrowed pointer and is not released.
SampleAll::~SampleAll() {
  MemoryManager::Free(MEM_MAIN, m_text);
  MemoryManager::Free(MEM_MAIN, m_text2);
  MemoryManager::Free(MEM_MAIN, m_wtext);
  m_value.reset(MEM_OBJECT);
}

// Many defaults differ from the header's initialisers: m_i32 is constructed as 0 but registers -7.
HX_CLASS_IMPL(SampleAll, Object) {
  // name          member      default
  REG_VALUE("Bool",     m_bool,     true);
  REG_VALUE("Int8",     m_i8,       -5);
  REG_VALUE("UInt8",    m_u8,       200);
  REG_VALUE("UInt16",   m_u16,      60000);
  REG_VALUE("Int32",    m_i32,      -7);
  REG_VALUE("UInt32",   m_u32,      4000000000u);
  REG_VALUE("Float32",  m_f32,      1.5f);
  REG_VALUE("Int64",    m_i64,      -5000000000LL);
  REG_VALUE("Text",     m_text,     "hello");
  REG_VALUE("Buf",      m_buf,      "ab");
  REG_VALUE("WText",    m_wtext,    "w\xC3\xA9");
  REG_VALUE("WBuf",     m_wbuf,     u"xy");
  REG_FILE ("File",     m_file);
  REG_FILE ("Files",    m_files);
  REG_ENUM ("Mode",     m_mode,     sample::s_cvt_e_Mode_, sample::MODE_B);
  REG_CUSTOM("FlagSet", m_flagSet,  sample::s_cvt_e_Flags_, &kDefFlags);
  REG_VALUE("Value",    m_value);
  REG_VALUE("Ints",     m_ints,     kDefInts);
  REG_VALUE("Floats",   m_floats,   kDefFloats);
  REG_VALUE("Bools",    m_bools);
  REG_VALUE("Int64s",   m_i64s,     kDefI64s);
  REG_MASK ("Wrap",     m_word,     0x4, true);
  REG_MASK ("Hidden",   m_word,     0x30, false);
  // m_guard follows this 8-bit member, so a 32-bit masked write would spill into it.
  REG_MASK ("Small",    m_byte,     0x2, false);
  // setI32 stores twice its argument: 3 through the function leaves 6, while a direct write leaves
  // 3.
  REG_VALUE_SET("Int32Set", m_i32b, &SampleAll::setI32, 3);
  REG_MASK_SET ("WrapSet",  m_word2, 0x8, &SampleAll::setMasked, false);
  REG_VALUE_SET("TextSet",  m_text2, &SampleAll::setText, "");
  REG_VALUE_SET("IntsSet",  m_ints2, &SampleAll::setInts);
  // onMode takes no argument and only counts the call, so it cannot store the mode itself.
  REG_ENUM_SET ("ModeSet",  m_mode2, sample::s_cvt_e_Mode_, &SampleAll::onMode, sample::MODE_A);
  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_INTERFACE(ISampleAgent);
  REG_EVENT_FUNC("onEvent", Event, &SampleAll::onEvent);
  REG_COMMAND_FUNC("Close", Command, &SampleAll::onCommand);
}

HX_CLASS_IMPL(SampleChild, SampleAll) {
  REG_VALUE("Extra", m_extra, 9);
  REG_FLAGS(VALUE_FLAG_SETTING | VALUE_FLAG_SYNC_SERVER);
  // Inherited values: set one flag, clear one the parent set.
  REG_VALUE_FLAG("int32", VALUE_FLAG_SETTING, true);
  REG_VALUE_FLAG("ModeSet", VALUE_FLAG_SYNC_SERVER, false);
  REG_VALUE_FLAG("NoSuchValue", VALUE_FLAG_SETTING, true);
  REG_COMMAND_FUNC("Open", Command, &SampleChild::onChildCommand);
}

HX_CLASS_IMPL(SampleEmpty, Object) {}
HX_CLASS_IMPL(SampleOuter, Object) {}
// Scope and parent are separate arguments: Data is nested in SampleOuter but derives from Object.
HX_CLASS_IMPL_EX(SampleOuter::Data, "Data", &SampleOuter::s_typeInfo, &Object::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(SampleOuter::Data::Info, "Info", &SampleOuter::Data::s_typeInfo, &Object::s_typeInfo, HX_ALLOC, 0) {}

namespace Tarnwick {
HX_CLASS_IMPL_IN(goCity, &Tarnwick::s_typeInfo, Object) {
  REG_VALUE("Population", m_population, 0);
}
HX_CLASS_IMPL_IN(goCityLayer, &Tarnwick::s_typeInfo, goCity) {}
}  // namespace Tarnwick

HX_CLASS_IMPL(SampleDerivedLayer, Tarnwick::goCityLayer) {}
