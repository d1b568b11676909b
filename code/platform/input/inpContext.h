// Input contexts: named sets of items (actions with a handler) whose bindings
// name the device inputs that drive them ("iPhone.Screen",
// "Keyboard.Shift+Keyboard.Tab"). Classes declare them statically; objects
// bind them through an input event manager.
#pragma once

#include "platform/event/Event.h"
#include "platform/input/inpTypes.h"
#include "platform/object/objNamedNode.h"

class inpContext : public objNamedTree {
  HX_CLASS(inpContext)
public:
  class Item;
  class Binding;

  // A handler: a member function of the bound object taking the item's event
  // class (converted to this signature); answers EV_RESULT_HANDLED (1) when
  // it handled the input.
  typedef e_evResult (Object::*Handler)(const Event*);
  typedef void (*SetupFunc)(inpContext*);

  // Binding flags.
  enum : unsigned short {
    BINDING_NO_SETTINGS = 1,  // kept out of the settings file
    BINDING_REPEAT = 2        // an unchanged value or repeated action reaches the handler again
  };

  inpContext();
  // The static form: name and parentName are kept without copying (parent:
  // "Class::context", or "NULL" / "0" / null for none). When owner is given
  // the context registers itself on that class (Class::addManagedObject), which
  // is how the input module finds it.
  inpContext(const char* name, const char* parentName, Class* owner, SetupFunc setup);
  // The run-time form: no set-up function, no owner, the parent given directly.
  inpContext(const char* name, inpContext* parent);
  // Destroys the items (a static context may outlive the module).
  ~inpContext() override;
  // Run-time contexts are deleted; a static one only leaves its parent and
  // drops its items, since its storage is not the heap's.
  void destroy() override;

  // Names the context ("Owner::name" or the declared name), resolves the
  // parent, runs the set-up function and reads the settings. False (nothing
  // run) when the parent name cannot be resolved.
  bool initialize();
  // Writes the settings of the subtree, clears the name, destroys every item.
  void shutdown();

  // Adds an item and makes it current. False for a duplicate name (case
  // ignored) or an event class outside the input events; the current item is
  // cleared first, so the bindings added after a failure are refused.
  bool _addItem(const char* name, const Class* eventClass, Handler handler);
  // Typed form: F is a member function of some Object class taking a pointer
  // to an event class.
  template <class X, class E>
  bool addItem(const char* name, e_evResult (X::*handler)(const E*)) {
    typedef e_evResult (Object::*Typed)(const E*);
    return _addItem(name, &E::s_typeInfo, reinterpret_cast<Handler>(static_cast<Typed>(handler)));
  }
  // Adds a binding (text copied) to the current item; mapped at once when the
  // context is initialised. False only without a current item.
  bool addItemBinding(const char* text, unsigned short flags, unsigned short actionMask);
  // Sets the current item's user data; false without a current item.
  bool setItemData(void* data);
  // Name of the first item whose user data is data, or null.
  const char* getItemName(void* data) const;
  // Destroys the named item with its bindings; false when there is none.
  bool removeItem(const char* name);

  const char* getDeclaredName() const { return m_declaredName; }
  const char* getParentName() const { return m_parentName; }
  inpContext* getParentContext() const { return m_parent; }
  Class* getOwnerClass() const { return m_ownerClass; }
  Item* getCurrentItem() const { return m_currentItem; }
  bool isInitialized() const { return m_initialized; }

private:
  SetupFunc m_setup;
  const char* m_declaredName;
  const char* m_parentName;
  inpContext* m_parent;
  Class* m_ownerClass;
  Item* m_currentItem;
  bool m_initialized;
  bool m_static;
  bool m_listed = false;              // on the list of static contexts dropped at exit
  inpContext* m_nextStatic = nullptr;

  // Static contexts outlive the input module: once set up they join a list
  // whose items go at exit, before static destruction takes down the class
  // records the items refer to.
  void _listStatic();
  static void s_dropStatics();
  static inpContext* s_statics;
};

// One action of a context: a handler, a user-data tag and the input type it
// accepts (derived from its event class; INP_TYPE_NONE accepts any).
class inpContext::Item : public objNamedTree {
  HX_CLASS(Item)
public:
  Item() : m_handler(nullptr), m_userData(nullptr), m_type(INP_TYPE_NONE) {}
  // A binding child is named "Binding_%d", 1 + the bindings already held.
  bool _addChild(objNode* child, objNode* after) override;

  Handler getHandler() const { return m_handler; }
  void* getUserData() const { return m_userData; }
  e_inpType getType() const { return m_type; }
  void setHandler(Handler handler) { m_handler = handler; }
  void setUserData(void* data) { m_userData = data; }
  void setType(e_inpType type) { m_type = type; }

private:
  Handler m_handler;
  void* m_userData;
  e_inpType m_type;
};

// One binding of an item: its text and what the text resolved to.
class inpContext::Binding : public objNamedNode {
  HX_CLASS(Binding)
public:
  // A button that must be held with the bound input.
  struct Modifier {
    int device;
    int input;
  };

  Binding();
  Binding(const char* text, unsigned short actionMask, unsigned short flags);
  ~Binding() override;

  // Parses the text against the input module's devices (see the .cpp); true
  // when every part resolved and the input type fits the item.
  bool mapInputs();
  bool _settingsEnabled() const override { return (m_flags & BINDING_NO_SETTINGS) == 0; }

  const char* getText() const { return m_text ? m_text : ""; }
  unsigned short getFlags() const { return m_flags; }
  unsigned short getActionMask() const { return m_actionMask; }
  unsigned short getModifierCount() const { return m_modifierCount; }
  const Modifier* getModifiers() const { return m_modifiers; }
  int getDeviceIndex() const { return m_deviceIndex; }
  int getInputIndex() const { return m_inputIndex; }
  bool isMapped() const { return m_mapped; }
  bool isRepeat() const { return (m_flags & BINDING_REPEAT) != 0; }
  bool acceptsAction(int action) const { return (m_actionMask & action) != 0; }

private:
  void _clearMapping();

  char* m_text;  // owned (memory category 0), the serialised value "Binding"
  unsigned short m_flags;
  unsigned short m_actionMask;
  unsigned short m_modifierCount;
  Modifier* m_modifiers;  // owned, memory category 0
  int m_deviceIndex;
  int m_inputIndex;
  bool m_mapped;
};

// Declares a class's static input context (inside the class body) and its
// set-up function, e.g. HX_INPUT_CONTEXT(inp_cursor).
#define HX_INPUT_CONTEXT(NAME)   \
public:                          \
  static inpContext NAME;        \
  static void s_setupContext_##NAME(inpContext* context);

// Defines it in the .cpp: PARENT is "Class::context" or "NULL".
#define HX_INPUT_CONTEXT_IMPL(X, NAME, PARENT) \
  inpContext X::NAME(#NAME, PARENT, &X::s_typeInfo, &X::s_setupContext_##NAME);

// Contexts are declared with handlers of the input event classes.
#include "platform/input/InputEvent.h"
