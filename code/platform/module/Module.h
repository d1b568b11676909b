// The life cycle of every engine service: a named tree node that initialises
// when added to a parent, runs once per frame and terminates when removed,
// logging each step.
#pragma once

#include "platform/object/objNamedNode.h"

class Module : public objNamedTree {
  HX_CLASS(Module)
public:
  Module() {}
  explicit Module(const char* name) : objNamedTree(name) {}

  // The module's name (its object name; the empty text when unnamed).
  virtual const char* getModuleName() const { return getName(); }
  // Whether the life-cycle messages are logged.
  virtual bool _isLogging() const { return false; }
  virtual bool _initOnAdd() const { return true; }
  virtual bool _termOnRemove() const { return true; }
  // Whether the owner's frame loop calls _execute.
  virtual bool _doExecute() const = 0;
  // False: initialisation failed (the addition to a parent fails). Loads the
  // module's settings.
  virtual bool _initialize();
  // False ends the run.
  virtual bool _execute(float seconds);
  // False: termination failed (the root module retries it).
  virtual bool _terminate();

  // Initialises (when _initOnAdd) before the tree's own parent handling; a
  // failed initialisation refuses the addition.
  bool _onNewParent() override;
  // Terminates (when _termOnRemove); a failed termination skips the tree's
  // own leave handling.
  void _onLeaveParent() override;

protected:
  // The logged initialise and terminate steps.
  bool _initStep();
  bool _termStep();
};
