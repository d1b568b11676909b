// Sample registered classes shared by the registry and class-value tests:
// every value type, arrays, masked bools, texts, converters, nested scopes,
// an interface and event functions.
#pragma once

#include "platform/event/Event.h"
#include "platform/object/Object.h"
#include "platform/reflect/Register.h"

HX_NAMESPACE_DECLARE(Tarnwick)

namespace sample {

enum e_Mode { MODE_A = 0, MODE_B = 1, MODE_C = 7 };
extern const cvtEnum<e_Mode> s_cvt_e_Mode_;
extern const cvtFlags s_cvt_e_Flags_;
enum : unsigned { UF_SLEEPING = 0x100, UF_PROPERTIES = 0x200 };

}  // namespace sample

// An interface type implemented by SampleAll.
class ISampleAgent {
  HX_INTERFACE(ISampleAgent)
public:
  virtual ~ISampleAgent() {}
  virtual int agentId() const = 0;
};

// One member of every kind.
class SampleAll : public Object, public ISampleAgent {
  HX_CLASS(SampleAll)
public:
  SampleAll();
  ~SampleAll() override;
  int agentId() const override { return 42; }

  bool m_bool = false;
  signed char m_i8 = 0;
  unsigned char m_u8 = 0;
  unsigned short m_u16 = 0;
  int m_i32 = 0;
  unsigned int m_u32 = 0;
  float m_f32 = 0;
  long long m_i64 = 0;
  char* m_text = nullptr;          // owned text
  char m_buf[4] = {};              // text buffer
  char16_t* m_wtext = nullptr;     // owned UTF-16 text
  char16_t m_wbuf[4] = {};         // UTF-16 buffer
  HX_FILE_REF m_file = kNoFile;
  HX_FILE_REF m_files[3] = {kNoFile, kNoFile, kNoFile};
  sample::e_Mode m_mode = sample::MODE_A;
  unsigned int m_flagSet = 0;
  Value m_value;
  int m_ints[3] = {};
  float m_floats[2] = {};
  bool m_bools[2] = {};
  long long m_i64s[2] = {};
  unsigned int m_word = 0;         // masked bools (32-bit member)
  unsigned char m_byte = 0;        // masked bool (8-bit member)
  unsigned char m_guard = 0xAB;    // must never change through m_byte

  // Set functions (record their calls).
  bool setI32(int v) { m_i32b = v * 2; ++m_setCalls; return true; }
  bool setMasked(unsigned mask, bool on) { m_lastMask = mask; m_lastOn = on; ++m_setCalls; return false; }
  bool setText(const char* t) { m_lastText = t; ++m_setCalls; return true; }
  bool setInts(const int* p) { m_lastInts = p; ++m_setCalls; return true; }
  bool onMode() { ++m_setCalls; return true; }
  int m_setCalls = 0;
  unsigned m_lastMask = 0;
  bool m_lastOn = false;
  const char* m_lastText = nullptr;
  const int* m_lastInts = nullptr;
  int m_i32b = 0;
  unsigned m_word2 = 0;
  char* m_text2 = nullptr;
  int m_ints2[3] = {};
  sample::e_Mode m_mode2 = sample::MODE_A;

  int onEvent(const Event*) { return 0; }
  int onCommand(const Command*) { return 1; }
};

// A subclass with its own values and flag requests on inherited ones.
class SampleChild : public SampleAll {
  HX_CLASS(SampleChild)
public:
  int m_extra = 0;
  int onChildCommand(const Command*) { return 1; }
};

// A class without values.
class SampleEmpty : public Object {
  HX_CLASS(SampleEmpty)
};

// Nested scopes: SampleOuter::Data and SampleOuter::Data::Info.
class SampleOuter : public Object {
  HX_CLASS(SampleOuter)
public:
  class Data : public Object {
    HX_CLASS(Data)
  public:
    class Info : public Object {
      HX_CLASS(Info)
    };
  };
};

namespace Tarnwick {
// A class inside a registered namespace.
class goCity : public Object {
  HX_CLASS(goCity)
public:
  int m_population = 0;
};
class goCityLayer : public goCity {
  HX_CLASS(goCityLayer)
};
}  // namespace Tarnwick

// A class of another scope deriving from a namespaced class.
class SampleDerivedLayer : public Tarnwick::goCityLayer {
  HX_CLASS(SampleDerivedLayer)
};
