// Layouts: non-visual children of a frame that arrange the frame's other
// child elements by setting their Position (never their size). The flow
// layout places them one after the other along a row or a column with
// spacing and aligns the whole run along that axis inside a frame of set
// size; the sort layout first orders them by their uiSortValue child.
#pragma once

#include "engine/object/enObject.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/object/objNode.h"
#include "platform/reflect/CustomValueType.h"

class uiElement;
class uiFrame;

class uiLayout : public enObject {
  HX_CLASS(uiLayout)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // An element the layout arranges and its rectangle in the frame's units.
  struct LayoutElement {
    uiElement* element;  // not owned
    Rectf rect;
  };
  // A run's elements (MEM_TEMP), freed by the destructor.
  struct LayoutList {
    LayoutElement* items = nullptr;
    int count = 0;
    int capacity = 0;
    LayoutList() {}
    // Room for one more record; false when memory runs out.
    bool reserveOne();
    ~LayoutList();
    LayoutList(const LayoutList&) = delete;
    LayoutList& operator=(const LayoutList&) = delete;
  };

  uiLayout() {}

  // Arranges the frame's children; nothing here.
  virtual void update() {}
  // A valid rectangle along some axis, LayoutFlag on, and shown (or hiding).
  virtual bool _includeElement(uiElement* element);

  // The frame parent, or null.
  uiFrame* getFrame() const;
  // One record per accepted child element of the frame, in child order.
  void _getElementList(LayoutList& list);
};

class uiFlowLayout : public uiLayout {
  HX_CLASS(uiFlowLayout)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum e_Direction { HORIZONTAL = 0, VERTICAL = 1 };
  enum e_AlignH { LEFT = 0, CENTER = 1, RIGHT = 2 };
  enum e_AlignV { TOP = 0, MIDDLE = 1, BOTTOM = 2 };
  static const cvtEnum<e_Direction> cvt_e_Direction;
  static const cvtEnum<e_AlignH> cvt_e_AlignH;
  static const cvtEnum<e_AlignV> cvt_e_AlignV;

  uiFlowLayout() : m_direction(HORIZONTAL), m_alignH(LEFT), m_alignV(TOP), m_spacing{0.0f, 0.0f} {}
  // A run in that direction, arranged at once.
  explicit uiFlowLayout(e_Direction direction);

  void update() override;
  // The base test; elements placed relatively along the flow axis stay out.
  bool _includeElement(uiElement* element) override;

  // Stores the spacing and runs the layout when it changed; non-finite
  // values are refused (logged).
  bool setSpacing(const Vec2f& spacing);
  Vec2f getSpacing() const { return {m_spacing[0], m_spacing[1]}; }
  // Set function of "Direction", "AlignH" and "AlignV": runs the layout.
  bool _onParameterChanged();
  bool _setSpacingValue(const float* v);

  // Places the listed elements along the flow axis inside the frame.
  void _layout(LayoutList& list);

  e_Direction m_direction;
  e_AlignH m_alignH;
  e_AlignV m_alignV;
  float m_spacing[2];
};

class uiSortLayout : public uiFlowLayout {
  HX_CLASS(uiSortLayout)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSortLayout() {}
  // Sorts the elements by their sort values (stable, ascending), then flows.
  void update() override;
  // -1, 0 or 1 comparing the first uiSortValue child of each (0 without one).
  static int s_sort(const LayoutElement& a, const LayoutElement& b);
};

class uiSortValue : public objNode {
  HX_CLASS(uiSortValue)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSortValue() : m_value(0) {}

  // Stores the value and re-sorts the element's frame when it changed.
  bool setValue(int value);
  int getValue() const { return m_value; }
  // The first sort layout of the element's frame runs.
  void _updateLayout();

  bool _onNewParent() override;
  // The element sorts as if it had no sort value while it leaves.
  void _onLeaveParent() override;

  int m_value;
};
