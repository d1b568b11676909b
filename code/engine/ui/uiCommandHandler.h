// Command handlers: frames that run named commands. A command sent to a
// handler runs the command function of that name registered on its class (or
// an ancestor class, case-blind); when none exists or it answers 0, the
// command goes to the listeners registered on the handler, among which is its
// nearest ancestor handler, so unhandled commands climb one level at a time
// and are dropped at the top.
#pragma once

#include "engine/ui/uiContainer.h"
#include "platform/event/EventHandler.h"

class Command;

class uiCommandHandler : public uiFrame, public EventHandler {
  HX_CLASS(uiCommandHandler)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiCommandHandler() : EventHandler(this), m_parentHandler(nullptr) {}
  // Removes every listener still registered on the handler.
  ~uiCommandHandler() override;

  // Runs the command here or passes it on; true when some handler took it.
  virtual bool processCommand(const Command* command);
  // Whether this handler or one of its ancestor handlers supports the name.
  virtual bool isCommandSupported(const char* name);
  // The command function of the command's name on this class; 0 without one.
  virtual e_evResult _handleCommand(const Command* command);
  // Whether this handler's class (or an ancestor class) has a command
  // function of that name.
  virtual bool _isCommandSupported(const char* name);

  uiCommandHandler* getParentHandler() const { return m_parentHandler; }

  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;

  // The listener a child handler registers on itself for its parent.
  e_evResult _onCommand(const Command* command) { return processCommand(command) ? EV_RESULT_HANDLED : EV_RESULT_NONE; }

private:
  uiCommandHandler* m_parentHandler;  // not owned
};
