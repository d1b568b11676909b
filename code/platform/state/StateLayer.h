// A layer of a state machine: one current state and the chain of pending
// navigation steps that move it; the layer's children are its global variables.
#pragma once

#include "platform/object/objTree.h"

class State;
class User;

// One pending step of a layer's navigation chain.
class StateNavNode {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  enum {
    FLAG_STARTED = 1,     // handed to the current state or applied
    FLAG_NAVIGATION = 2,  // built by navigate
    FLAG_INSTANT = 4,
    FLAG_END = 8          // last node of one request
  };
  enum e_Kind { KIND_SWITCH = 1, KIND_ENTER = 2, KIND_RETURN = 3 };

  StateNavNode(State* s, const User* u, unsigned char f, int k) : state(s), user(u), flags(f), kind(k), next(nullptr) {}

  State* state;        // null: the layer empties
  const User* user;
  unsigned char flags;
  int kind;
  StateNavNode* next;
};

class StateLayer : public objTree {
  HX_CLASS(StateLayer)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // A layer request waiting in the machine's queue.
  struct Queue {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    char* name;
    const User* user;
    Queue* next;
  };

  StateLayer();
  // Frees the chain and the return command (children go with the tree).
  ~StateLayer() override;

  State* getCurrentState() const { return m_current; }
  void setCurrentState(State* state) { m_current = state; }

  StateNavNode* getFirstNavNode() const { return m_head; }
  StateNavNode* getLastNavNode() const { return m_tail; }
  // The node after `node`; null for null, a node not in the chain or the last.
  const StateNavNode* getNextNavNode(const StateNavNode* node) const;
  void appendNavNode(StateNavNode* node);
  // Unlinks and frees the node (when in the chain).
  void removeNavNode(StateNavNode* node);
  void clearNavNodes();
  int getNavNodeCount() const;

  const char* getReturnCommand() const { return m_returnCommand; }
  void setReturnCommand(const char* command);
  const User* getReturnUser() const { return m_returnUser; }
  void setReturnUser(const User* user) { m_returnUser = user; }

  // Links of the machine's layer list (topmost first).
  StateLayer* m_below;
  StateLayer* m_above;

private:
  State* m_current;
  StateNavNode* m_head;
  StateNavNode* m_tail;
  char* m_returnCommand;
  const User* m_returnUser;
};
