// The root of a context's user interface: it owns the state machine of the
// screens (as a child), listens to its states, keeps the active window and
// updates the machine and then its elements once a frame.
#pragma once

#include "engine/ui/uiCommandHandler.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"

class StateMachine;
class uiWindow;

class uiHierarchy : public uiCommandHandler {
  HX_CLASS(uiHierarchy)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiHierarchy() : m_stateMachine(nullptr) {}

  // Loads the state machine from a data file, initialises it and adopts it
  // (the old one is destroyed); false when it did not load or initialise.
  bool setStateMachine(HX_FILE_REF file);
  // Adopts an initialised machine (destroying the old one); false for null.
  bool _setStateMachine(StateMachine* machine);
  StateMachine* getStateMachine() const { return m_stateMachine; }

  void addStateListener(Object* listener);
  void removeStateListener(Object* listener);

  void setActiveWindow(uiWindow* window);
  uiWindow* getActiveWindow() const;

  // A hierarchy whose parent is a context is the root of its interface;
  // one placed inside other elements is nested.
  bool isRootHierarchy() const;

  // The machine first (its failure skips the rest of this frame's update),
  // then windows flagged for removal are destroyed and the elements update.
  bool update(const DeltaTime& dt) override;

  void _removeChild(objNode* child) override;

private:
  StateMachine* m_stateMachine;  // owned child
  ClassRef m_activeWindow;
};
