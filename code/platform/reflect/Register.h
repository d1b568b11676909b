// Registration of classes, interfaces, namespaces and their values: the
// declaration macros for headers and the one-line-per-value macros for the
// value initialiser at the top of a class's .cpp. Templates here stay tiny;
// the work is type-erased in Register.cpp.
//
// Header:                               .cpp:
//   class uiText : public uiElement {     HX_CLASS_IMPL(uiText, uiElement) {
//     HX_CLASS(uiText)                      // name        member       default
//     ...                                   REG_VALUE("Caption", m_caption, u"");
//   };                                      REG_VALUE("MaxLength", m_maxLength, 255u);
//                                           REG_MASK ("Wrap",   m_flags, kWrap, true);
//                                         }
#pragma once

#include <type_traits>

#include "platform/reflect/Class.h"
#include "platform/reflect/ClassValue.h"
#include "platform/reflect/CustomValueType.h"

// ---------------------------------------------------------------------------
// Declarations inside the class body.

// A registered class: its record, allocator, value initialiser and getClass.
#define HX_CLASS(X)                                                   \
public:                                                               \
  static Class s_typeInfo;                                            \
  static ::Base* s_allocClass();                                        \
  static void s_initType();                                           \
  const Class* getClass() const override { return &s_typeInfo; }      \
  typedef X hxThisClass;                                              \
private:

// A registered interface type (an Interface record, no class).
#define HX_INTERFACE(I)                                               \
public:                                                               \
  static Interface s_typeInfo;                                        \
  static void s_initType();                                           \
private:

// A C++ namespace's record, declared at global scope: ns::s_typeInfo.
#define HX_NAMESPACE_DECLARE(ns) namespace ns { extern ::Namespace s_typeInfo; }
#define HX_NAMESPACE_DEFINE(ns) ::Namespace ns::s_typeInfo(#ns, nullptr, nullptr);
// A namespace inside another registered scope.
#define HX_NAMESPACE_DEFINE_IN(ns, outerRecord) ::Namespace ns::s_typeInfo(#ns, (outerRecord), nullptr);

// ---------------------------------------------------------------------------
// Definitions in the .cpp; each is followed by the value initialiser's body.

namespace hxReg {
template <class X, bool kAlloc>
Base* allocate() {
  if constexpr (kAlloc) return new X;
  else return nullptr;
}
}  // namespace hxReg

// Marks that a base class's subsystem derives from a registered class's C++
// type (Class::getTypeMarks): none, unless a base class's header specialises
// this for the classes derived from it (GameObject marks the step hooks a
// class leaves as they are).
template <class X>
struct hxTypeMarks {
  static constexpr unsigned short value = 0;
};

#define HX_ALLOC true
#define HX_NO_ALLOC false

// Full form: class X with short name NAME (literal), outer scope record or
// nullptr, parent record or nullptr, HX_ALLOC / HX_NO_ALLOC, class flags.
#define HX_CLASS_IMPL_EX(X, NAME, OUTER, PARENT, ALLOC, FLAGS)                               \
  ::Base* X::s_allocClass() { return hxReg::allocate<X, ALLOC>(); }                            \
  Class X::s_typeInfo(NAME, (OUTER), (PARENT), (ALLOC) ? &X::s_allocClass : nullptr,         \
                      &X::s_initType, (FLAGS), ::hxTypeMarks<X>::value, &typeid(X));         \
  void X::s_initType()

// A global class creatable by name.
#define HX_CLASS_IMPL(X, Parent) HX_CLASS_IMPL_EX(X, #X, nullptr, &Parent::s_typeInfo, HX_ALLOC, 0)
// A global class that cannot be created by name (abstract, or made only by code).
#define HX_CLASS_IMPL_ABSTRACT(X, Parent) \
  HX_CLASS_IMPL_EX(X, #X, nullptr, &Parent::s_typeInfo, HX_NO_ALLOC, 0)
// A root class (no parent) creatable by name.
#define HX_CLASS_IMPL_ROOT(X) HX_CLASS_IMPL_EX(X, #X, nullptr, nullptr, HX_ALLOC, 0)
// A class inside a registered namespace or class, written inside the C++
// namespace (X unqualified there), e.g. HX_CLASS_IMPL_IN(goCity, &Tarnwick::s_typeInfo, goCityLayer).
#define HX_CLASS_IMPL_IN(X, OuterRecord, Parent) \
  HX_CLASS_IMPL_EX(X, #X, (OuterRecord), &Parent::s_typeInfo, HX_ALLOC, 0)

// An interface record with its initialiser body following.
#define HX_INTERFACE_IMPL_EX(I, NAME, OUTER)                    \
  Interface I::s_typeInfo(NAME, (OUTER), &I::s_initType);       \
  void I::s_initType()
#define HX_INTERFACE_IMPL(I) HX_INTERFACE_IMPL_EX(I, #I, nullptr)

// ---------------------------------------------------------------------------
// Value registration (inside the value initialiser). Each answers the new
// ClassValue*. The member's C++ type decides the value type:
//   bool VAL_BOOL, signed char VAL_INT8, unsigned char VAL_UINT8,
//   unsigned short VAL_UINT16, int VAL_INT32, unsigned int VAL_UINT32,
//   float VAL_FLOAT32, long long / int64_t VAL_INT64, T[N] of those an array,
//   char* an owned text, char[N] a text buffer, char16_t* / unsigned short*
//   an owned UTF-16 text, char16_t[N] a UTF-16 buffer, Value VAL_VALUE.
// The default is optional (zero, empty or none).

#define REG_VALUE(NAME, MEMBER, ...) \
  hxReg::value<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo, NAME __VA_OPT__(, ) __VA_ARGS__)
// The same with a set function (a member function of the class, see ClassValue::SetThunk).
#define REG_VALUE_SET(NAME, MEMBER, SETFN, ...) \
  REG_VALUE(NAME, MEMBER __VA_OPT__(, ) __VA_ARGS__)->setSetFunc(&hxReg::setThunk<hxThisClass, SETFN>)
// A bool held as the MASK bits of an 8-, 16- or 32-bit member.
#define REG_MASK(NAME, MEMBER, MASK, DEF) \
  hxReg::mask<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo, NAME, (MASK), (DEF))
#define REG_MASK_SET(NAME, MEMBER, MASK, SETFN, DEF) \
  REG_MASK(NAME, MEMBER, MASK, DEF)->setSetFunc(&hxReg::setThunk<hxThisClass, SETFN>)
// File references (HX_FILE_REF or HX_FILE_REF[N]); the path is kept, unused.
#define REG_FILE(NAME, MEMBER, ...) \
  hxReg::file<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo, NAME __VA_OPT__(, ) __VA_ARGS__)
#define REG_FILE_SET(NAME, MEMBER, SETFN, ...) \
  REG_FILE(NAME, MEMBER __VA_OPT__(, ) __VA_ARGS__)->setSetFunc(&hxReg::setThunk<hxThisClass, SETFN>)
// A custom value in place, converted by CVT (a converter object); DEFPTR
// points to a default of the converter's kind (not owned) or is nullptr.
#define REG_CUSTOM(NAME, MEMBER, CVT, DEFPTR) \
  hxReg::custom<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo, NAME, &(CVT), (DEFPTR))
// The converter copies the new value into the member first; SETFN (no
// argument) is then told of the change.
#define REG_CUSTOM_SET(NAME, MEMBER, CVT, SETFN, DEFPTR) \
  REG_CUSTOM(NAME, MEMBER, CVT, DEFPTR)->setSetFunc(&hxReg::notifyThunk<hxThisClass, SETFN>)
// An enumeration member (32-bit) converted by an enum converter, default by value.
#define REG_ENUM(NAME, MEMBER, CVT, DEF) \
  hxReg::enumValue<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo, NAME, &(CVT), static_cast<int>(DEF))
// As with REG_CUSTOM_SET, SETFN takes no argument: the member holds the new value.
#define REG_ENUM_SET(NAME, MEMBER, CVT, SETFN, DEF) \
  REG_ENUM(NAME, MEMBER, CVT, DEF)->setSetFunc(&hxReg::notifyThunk<hxThisClass, SETFN>)

// ORs value flags into the value registered last.
#define REG_FLAGS(BITS) s_typeInfo.setValueFlag((unsigned short)(BITS))
// Queues a flag request for a value by name (may be inherited).
#define REG_VALUE_FLAG(NAME, BITS, SET) s_typeInfo.setValueFlag(NAME, (unsigned short)(BITS), (SET))
// A child map: MEMBER is a pointer to the child class; NAME null for any name.
#define REG_CHILD_MAP(NAME, MEMBER) hxReg::childMap<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo, NAME)
// The same, calling FN (void X::fn(Child*)) after the member changes.
#define REG_CHILD_MAP_SET(NAME, MEMBER, FN) \
  (REG_CHILD_MAP(NAME, MEMBER)->notify = &hxReg::childNotify<hxThisClass, FN>)
// A container map: MEMBER is an object (or object pointer) whose children style copies recurse into.
#define REG_CONTAINER_MAP(MEMBER) hxReg::containerMap<hxThisClass, &hxThisClass::MEMBER>(s_typeInfo)
#define REG_CHILD_FILTER(CLASSNAME, KIND) s_typeInfo.addChildFilter(CLASSNAME, (KIND))
// This class implements interface I (a base class of it).
#define REG_INTERFACE(I) s_typeInfo.addImplementation(&I::s_typeInfo, &hxReg::locate<hxThisClass, I>)
// Event / command functions: FN is &X::fn taking a pointer to EvClass (or a
// base of it) and answering e_evResult.
#define REG_EVENT_FUNC(NAME, EvClass, FN) \
  s_typeInfo._addEventFunction(NAME, &EvClass::s_typeInfo, &hxReg::eventThunk<hxThisClass, FN>)
#define REG_COMMAND_FUNC(NAME, EvClass, FN) \
  s_typeInfo._addCommandFunction(NAME, &EvClass::s_typeInfo, &hxReg::eventThunk<hxThisClass, FN>)

// ---------------------------------------------------------------------------
// Implementation details of the macros above.

namespace hxReg {
typedef ClassValue::Accessor Accessor;

// Type-erased registration (Register.cpp).
ClassValue* addScalar(Class& c, const char* name, Accessor a, e_ValueType t, u_ValueData def);
ClassValue* addInt64(Class& c, const char* name, Accessor a, long long def);
ClassValue* addArray(Class& c, const char* name, Accessor a, e_ValueType t, unsigned count, const void* def);
ClassValue* addString(Class& c, const char* name, Accessor a, unsigned count, const char* def);
ClassValue* addUtf16(Class& c, const char* name, Accessor a, unsigned count, const char* defUtf8);
ClassValue* addUtf16(Class& c, const char* name, Accessor a, unsigned count, const char16_t* def);
ClassValue* addMask(Class& c, const char* name, Accessor a, unsigned mask, unsigned char width, bool def);
ClassValue* addFile(Class& c, const char* name, Accessor a, unsigned count, const char* path);
ClassValue* addCustom(Class& c, const char* name, Accessor a, const CustomValueType* cvt, const void* def);
ClassValue* addEnum(Class& c, const char* name, Accessor a, const CustomValueType* cvt, int def);
ClassValue* addNested(Class& c, const char* name, Accessor a);

template <class M>
struct MemberOf;
template <class T, class C>
struct MemberOf<T C::*> {
  typedef T type;
  typedef C owner;
};

template <class X, auto M>
void* access(Base* object) {
  return static_cast<void*>(&(static_cast<X*>(object)->*M));
}

template <class T>
constexpr e_ValueType scalarType() {
  if constexpr (std::is_same_v<T, bool>) return VAL_BOOL;
  else if constexpr (std::is_same_v<T, signed char>) return VAL_INT8;
  else if constexpr (std::is_same_v<T, unsigned char>) return VAL_UINT8;
  else if constexpr (std::is_same_v<T, unsigned short>) return VAL_UINT16;
  else if constexpr (std::is_same_v<T, int>) return VAL_INT32;
  else if constexpr (std::is_same_v<T, unsigned int>) return VAL_UINT32;
  else if constexpr (std::is_same_v<T, float>) return VAL_FLOAT32;
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8) return VAL_INT64;
  else return VAL_UNKNOWN;
}

template <class T>
u_ValueData scalarDatum(T v) {
  u_ValueData d;
  d.word = 0;
  if constexpr (std::is_same_v<T, bool>) d.b = v;
  else if constexpr (sizeof(T) == 1) d.u8 = static_cast<unsigned char>(v);
  else if constexpr (std::is_same_v<T, unsigned short>) d.u16 = v;
  else if constexpr (std::is_same_v<T, float>) d.f32 = v;
  else d.u32 = static_cast<unsigned int>(v);
  return d;
}

// The default argument converted to T, or T{} when none was given.
template <class T, class... D>
T pick(D... d) {
  if constexpr (sizeof...(D) == 0) return T{};
  else return (static_cast<T>(d), ...);
}

template <class X, auto M, class... D>
ClassValue* value(Class& c, const char* name, D... def) {
  typedef typename MemberOf<decltype(M)>::type T;
  Accessor a = &access<X, M>;
  static_assert(sizeof...(D) <= 1, "one default at most");
  if constexpr (std::is_array_v<T>) {
    typedef std::remove_extent_t<T> E;
    constexpr unsigned n = std::extent_v<T>;
    if constexpr (std::is_same_v<E, char>) {
      return addString(c, name, a, n, pick<const char*>(def...));
    } else if constexpr (std::is_same_v<E, char16_t>) {
      if constexpr (sizeof...(D) == 0) return addUtf16(c, name, a, n, static_cast<const char16_t*>(nullptr));
      else return addUtf16(c, name, a, n, def...);
    } else {
      static_assert(scalarType<E>() != VAL_UNKNOWN, "unsupported array element type");
      return addArray(c, name, a, scalarType<E>(), n, pick<const E*>(def...));
    }
  } else if constexpr (std::is_same_v<T, char*>) {
    return addString(c, name, a, 0, pick<const char*>(def...));
  } else if constexpr (std::is_same_v<T, char16_t*> || std::is_same_v<T, unsigned short*>) {
    if constexpr (sizeof...(D) == 0) return addUtf16(c, name, a, 0, static_cast<const char16_t*>(nullptr));
    else return addUtf16(c, name, a, 0, def...);
  } else if constexpr (std::is_same_v<T, Value>) {
    static_assert(sizeof...(D) == 0, "a nested value has no default");
    return addNested(c, name, a);
  } else {
    constexpr e_ValueType t = scalarType<T>();
    static_assert(t != VAL_UNKNOWN, "unsupported member type; use REG_ENUM, REG_CUSTOM, REG_MASK or REG_FILE");
    const T d = pick<T>(def...);
    if constexpr (t == VAL_INT64) return addInt64(c, name, a, d);
    else return addScalar(c, name, a, t, scalarDatum<T>(d));
  }
}

template <class X, auto M>
ClassValue* mask(Class& c, const char* name, unsigned int bits, bool def) {
  typedef typename MemberOf<decltype(M)>::type T;
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T> && sizeof(T) <= 4 && !std::is_same_v<T, bool>,
                "a masked bool lives in an unsigned 8-, 16- or 32-bit member");
  return addMask(c, name, &access<X, M>, bits, (unsigned char)sizeof(T), def);
}

template <class X, auto M>
ClassValue* file(Class& c, const char* name, const char* path = nullptr) {
  typedef typename MemberOf<decltype(M)>::type T;
  if constexpr (std::is_array_v<T>) {
    static_assert(std::is_same_v<std::remove_extent_t<T>, HX_FILE_REF>, "file references are HX_FILE_REF");
    return addFile(c, name, &access<X, M>, std::extent_v<T>, path);
  } else {
    static_assert(std::is_same_v<T, HX_FILE_REF>, "file references are HX_FILE_REF");
    return addFile(c, name, &access<X, M>, 1, path);
  }
}

template <class X, auto M>
ClassValue* custom(Class& c, const char* name, const CustomValueType* cvt, const void* def) {
  return addCustom(c, name, &access<X, M>, cvt, def);
}

template <class X, auto M>
ClassValue* enumValue(Class& c, const char* name, const CustomValueType* cvt, int def) {
  typedef typename MemberOf<decltype(M)>::type T;
  static_assert(sizeof(T) == 4 && (std::is_enum_v<T> || std::is_integral_v<T>), "enum members are 32-bit");
  return addEnum(c, name, &access<X, M>, cvt, def);
}

// Reads a set-function argument of type A out of the normalised datum.
template <class A>
A setArg(const u_ValueData& d) {
  typedef std::remove_cv_t<std::remove_reference_t<A>> P;
  if constexpr (std::is_pointer_v<P>) return static_cast<P>(d.p);
  else if constexpr (std::is_same_v<P, bool>) return d.b;
  else if constexpr (std::is_same_v<P, float>) return d.f32;
  else if constexpr (std::is_integral_v<P> && sizeof(P) == 8) return static_cast<P>(d.i64);
  else if constexpr (std::is_integral_v<P> && sizeof(P) == 4) return static_cast<P>(d.u32);
  else if constexpr (std::is_integral_v<P> && sizeof(P) == 2) return static_cast<P>(d.u16);
  else if constexpr (std::is_integral_v<P> && sizeof(P) == 1) return static_cast<P>(d.u8);
  else if constexpr (std::is_enum_v<P>) return static_cast<P>(d.i32);
  else static_assert(sizeof(P) == 0, "unsupported set-function argument");
}

template <class F>
struct SetSig;
template <class C, class R>
struct SetSig<R (C::*)()> { static constexpr int n = 0; };
template <class C, class R, class A>
struct SetSig<R (C::*)(A)> { static constexpr int n = 1; typedef A a0; };
template <class C, class R, class A, class B>
struct SetSig<R (C::*)(A, B)> { static constexpr int n = 2; typedef A a0; typedef B a1; };

template <class R>
inline bool setResult(R r) {
  if constexpr (std::is_same_v<R, bool>) return r;
  else return r != 0;
}

// The type-erased set function of a member function F of X.
template <class X, auto F>
bool setThunk(Base* object, const u_ValueData& arg, unsigned int maskBits) {
  typedef SetSig<decltype(F)> S;
  X* x = static_cast<X*>(object);
  (void)maskBits;
  (void)arg;
  if constexpr (S::n == 0) {
    typedef decltype((x->*F)()) R0;
    if constexpr (std::is_void_v<R0>) { (x->*F)(); return true; }
    else return setResult((x->*F)());
  } else if constexpr (S::n == 1) {
    typedef decltype((x->*F)(setArg<typename S::a0>(arg))) R;
    if constexpr (std::is_void_v<R>) { (x->*F)(setArg<typename S::a0>(arg)); return true; }
    else return setResult((x->*F)(setArg<typename S::a0>(arg)));
  } else {
    // Masked bool: (mask, value).
    typedef decltype((x->*F)(static_cast<typename S::a0>(maskBits), arg.b)) R;
    if constexpr (std::is_void_v<R>) { (x->*F)(static_cast<typename S::a0>(maskBits), arg.b); return true; }
    else return setResult((x->*F)(static_cast<typename S::a0>(maskBits), arg.b));
  }
}

// The set function of a custom or enum member: the value is already in the
// member, so a function that takes one would be handed nothing.
template <class X, auto F>
bool notifyThunk(Base* object, const u_ValueData& arg, unsigned int maskBits) {
  static_assert(SetSig<decltype(F)>::n == 0, "a custom or enum member's set function takes no argument");
  return setThunk<X, F>(object, arg, maskBits);
}

template <class X, auto M>
Base* childGet(const Base* owner) {
  return static_cast<Base*>(static_cast<const X*>(owner)->*M);
}
template <class X, auto M>
void childStore(Base* owner, Base* child) {
  typedef typename MemberOf<decltype(M)>::type P;
  static_cast<X*>(owner)->*M = static_cast<P>(child);
}
template <class X, auto M>
ChildMap* childMap(Class& c, const char* name) {
  typedef typename MemberOf<decltype(M)>::type P;
  static_assert(std::is_pointer_v<P>, "a child map member is a pointer to the child class");
  typedef std::remove_cv_t<std::remove_pointer_t<P>> C;
  return c.addChildMap(name, &C::s_typeInfo, &childGet<X, M>, &childStore<X, M>);
}
template <class X, auto F>
void childNotify(Base* owner, Base* child) {
  typedef SetSig<decltype(F)> S;
  (static_cast<X*>(owner)->*F)(static_cast<typename S::a0>(child));
}

template <class X, auto M>
Base* containerGet(Base* owner) {
  typedef typename MemberOf<decltype(M)>::type T;
  if constexpr (std::is_pointer_v<T>) return static_cast<Base*>(static_cast<X*>(owner)->*M);
  else return static_cast<Base*>(&(static_cast<X*>(owner)->*M));
}
template <class X, auto M>
void containerMap(Class& c) {
  typedef typename MemberOf<decltype(M)>::type T;
  typedef std::remove_cv_t<std::remove_pointer_t<T>> C;
  c.addContainerMap(&C::s_typeInfo, &containerGet<X, M>);
}

template <class X, class I>
void* locate(Base* object) {
  return static_cast<void*>(static_cast<I*>(static_cast<X*>(object)));
}

template <class X, auto F>
int eventThunk(Base* receiver, const Event* event) {
  typedef SetSig<decltype(F)> S;
  static_assert(S::n == 1, "an event function takes one event pointer");
  typedef typename S::a0 EvPtr;
  return static_cast<int>((static_cast<X*>(receiver)->*F)(static_cast<EvPtr>(event)));
}
}  // namespace hxReg
