// Registered classes of the serialisation tests: a tree with one member of
// most kinds, a leaf with small integers, masks and an identifier, a class
// with settings, and an instance class with its template.
#pragma once

#include "platform/object/objNamedNode.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/serial/uuid.h"

class serRoot : public objNamedTree {
  HX_CLASS(serRoot)
public:
  ~serRoot() override;
  int m_count = 3;
  float m_scale = 1.0f;
  long long m_big = 0;
  char* m_title = nullptr;
  char m_tag[8] = "";
  char16_t* m_caption = nullptr;
  int m_list[3] = {1, 2, 3};
  HX_FILE_REF m_file = kNoFile;
  Value m_any;
  int m_setCalls = 0;
  unsigned m_level = 0;
  bool setLevel(unsigned v) { m_level = v * 10; ++m_setCalls; return true; }
};

class serLeaf : public objNamedNode {
  HX_CLASS(serLeaf)
public:
  signed char m_i8 = 0;
  unsigned char m_u8 = 0;
  unsigned short m_u16 = 0;
  unsigned m_flags = 0;
  uuid m_id = uuid::zero;
  bool m_on = false;
};

// Holds settings (flag 2) and plain values.
class serPanel : public objNamedTree {
  HX_CLASS(serPanel)
public:
  int m_volume = 5;
  int m_plain = 0;
};

class serInstance;

// The template of serInstance objects.
class serTemplate : public IInstanceObject::Data {
  HX_CLASS(serTemplate)
public:
  const Class* getInstanceClass() const override;
  int m_cost = 0;
  static int s_loads;
  bool _postLoadObject(gvFileIter* it, bool settings) override {
    ++s_loads;
    return IInstanceObject::Data::_postLoadObject(it, settings);
  }
};

class serInstance : public objNamedNode, public IInstanceObject {
  HX_CLASS(serInstance)
public:
  ~serInstance() override { _releaseData(); }
  const Class* _getDataClass() const override { return &serTemplate::s_typeInfo; }
  void _onSetData() override { ++m_setData; }
  int m_setData = 0;
};

// A class that is not an objNode, for the error paths.
class serPlain : public objSerial {
  HX_CLASS(serPlain)
public:
  int m_x = 0;
};
