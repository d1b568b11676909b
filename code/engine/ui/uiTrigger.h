// Triggers: controls that play "Triggered" and send their named command up the
// element tree when selected, fired by the player, by code or by key bindings
// listed below them.
#pragma once

#include "engine/ui/uiValueControl.h"
#include "platform/event/Event.h"
#include "platform/object/objNamedNode.h"

class User;
class inpDevice;
class evRefreshCommands;
class uiTrigger;

// The command a trigger sends; its name is the trigger's own command text.
class TriggerCommand : public UserCommand {
  HX_CLASS(TriggerCommand)
public:
  TriggerCommand(const char* name = nullptr, const User* user = nullptr, uiTrigger* trigger = nullptr)
      : UserCommand(name, user), trigger(trigger) {}
  uiTrigger* trigger;  // not owned
};

class uiTrigger : public uiValueControl {
  HX_CLASS(uiTrigger)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Flag bits; the three high bits belong to subclasses.
  enum : unsigned char {
    TRIGGER_FIRED = 1 << 0,
    TRIGGER_COMMAND_SUPPORTED = 1 << 1,
    TRIGGER_INPUT_REGISTERED = 1 << 2,
    TRIGGER_LISTENING = 1 << 3,
    TRIGGER_INPUT_SPRITE_BOUND = 1 << 4,
    TRIGGER_SUBCLASS_BITS = 0xe0,
  };

  // The key bindings of a trigger: its name names the window's input item.
  class Input : public objNamedTree {
    HX_CLASS(Input)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    Input() {}
  };
  // One binding text ("Keyboard.Ctrl+Mouse.ButtonLeft").
  class Binding : public objNamedNode {
    HX_CLASS(Binding)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    Binding() : m_binding(nullptr) {}
    ~Binding() override;
    const char* getBinding() const { return m_binding; }
    char* m_binding;  // owned (category 0)
  };

  uiTrigger();
  ~uiTrigger() override;

  // Fires the trigger as though it were selected; false unless enabled, shown
  // and taking input. Otherwise the result of the ceSelected dispatch.
  bool trigger(const User* user);
  // The setter of "Command"; null: no command (enabled), "": disabled.
  bool setCommand(const char* name);
  const char* getCommand() const { return m_command; }
  // The binding text of the first binding for the device, or null.
  const char* getBinding(const inpDevice* device, bool withoutModifiers) const;
  Input* getInput() const { return m_input; }
  bool hasTriggerFlag(unsigned char bits) const { return (m_triggerFlags & bits) != 0; }
  void _setTriggerFlag(unsigned char bits, bool on) {
    m_triggerFlags = on ? (unsigned char)(m_triggerFlags | bits) : (unsigned char)(m_triggerFlags & ~bits);
  }

  // Plays "Triggered" on "Trigger".
  virtual void _onSelected(const User* user);

  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  bool canFocus() const override;
  e_evResult _dispatchControlEvent(ControlEvent* event, const User* user) override;
  bool _getEnabled() const override;
  void _setInputDevice(const inpDevice* device) override;

  e_evResult _onRefreshCommands(const evRefreshCommands* event);
  // The child map's notification for the "uiTrigger::Input" child.
  void _addInput(Input* input);

  char* m_command;  // owned (category 0); null: none
  Input* m_input;   // child, not owned
  unsigned char m_triggerFlags;

private:
  // Marks the enabled state to be recomputed at the next update.
  void _queueEnabledUpdate();
  // Looks the command up again and queues the enabled update.
  void _refreshCommandSupport();
};
