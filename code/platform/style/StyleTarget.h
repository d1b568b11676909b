// The part of a styled object that remembers the style it asked for and the
// style it got, applies that style's values and child objects to the object
// and takes them off again. Holders forward their object-tree style hooks here.
#pragma once

#include "platform/style/Style.h"

class StyleTarget {
public:
  StyleTarget() : m_name(nullptr), m_config(nullptr) {}
  // Frees both names and unlinks the style reference.
  virtual ~StyleTarget();
  StyleTarget(const StyleTarget&) = delete;
  StyleTarget& operator=(const StyleTarget&) = delete;

  // Changes the style name (case-insensitive compare) and re-takes the style.
  bool setStyle(objNode* object, const char* name);
  // Changes the configuration name; re-takes the style when it has a config
  // for the new name (or is itself a config). Always true.
  bool setStyleConfig(objNode* object, const char* name);
  const char* getStyleName() const { return m_name; }
  const char* getStyleConfig() const { return m_config; }
  // The applied style (a Style or a StyleConfig), or null.
  Style* getStyle() const { return m_style.get(); }
  const StylePtr& getStylePtr() const { return m_style; }

  // Searches the nested styles of the applied style; false without one.
  bool _getStyle(const Class* cls, const char* name, StylePtr& out);
  // Finds the object's style through its tree and applies it: values still at
  // their class default take the style's, and the style's child objects are
  // copied in, tagged with the style's id.
  void _applyStyle(objNode* object);
  // Resets the style's values the object still holds and clears the style.
  void _removeStyle(objNode* object);
  void _resetStyle(objNode* object);
  // Destroys the children tagged with the applied style's id (also inside
  // children held in child-map members).
  void _destroyStyleObjects(objNode* object);
  void _updateStyle(objNode*) {}

  // Default queries of styled objects: the applied style's value when it sets
  // value `value` (index into the object's class table), else false.
  bool getStyleDefault(const objNode* object, const ClassValue* value, ValueData* out, unsigned int index,
                       int category) const;
  // 1: the style sets the value and the object holds the style's value;
  // 0: the style sets it and the object differs; -1: the style does not set it.
  int isStyleDefault(const objNode* object, const ClassValue* value, unsigned int index) const;

private:
  char* m_name;
  char* m_config;
  StylePtr m_style;
};
