// Game events and the game command.
#include "engine/game/GameEvent.h"

#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Value.h"

// Registers the event classes with reflection and manages the command text, which each GameCommand
// owns as its own MEM_MAIN copy.
HX_CLASS_IMPL(GameEvent, Event) {}

// name        member      default  flags
HX_CLASS_IMPL(GameCommand, GameEvent) {
  REG_VALUE("Command", m_command); REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
}

HX_CLASS_IMPL(PlayerEvent, Event) {}

GameCommand::GameCommand(const char* command) : m_command(nullptr) { setCommand(command); }

GameCommand::~GameCommand() { MemoryManager::Free(MEM_MAIN, m_command); }

void GameCommand::setCommand(const char* command) {
  // Copying comes before freeing, so command may point into the text being replaced.
  char* copy = (command && *command) ? ValueData::dupString(command, MEM_MAIN) : nullptr;
  MemoryManager::Free(MEM_MAIN, m_command);
  m_command = copy;
}
