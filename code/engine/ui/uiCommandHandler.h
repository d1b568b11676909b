// The command-handling part of an element: commands that triggers and robots
// issue reach it here.
#pragma once

class Command;

class uiCommandHandler {
public:
  virtual ~uiCommandHandler() {}
  // Hands a command to the element's command handling; true when it was taken.
  virtual bool processCommand(const Command* command) = 0;
};
