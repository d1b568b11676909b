// Command routing: command functions found case-blind up the class chain, an
// answer of 0 passing the command on, the climb through the listener each
// handler registers on itself, the drop at the top, and the parent link
// following tree moves.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/uiCommandHandler.h"
#include "platform/event/Event.h"
#include "platform/reflect/Namespace.h"

namespace {

std::string g_calls;

// A window-like handler: "Close" handles, "Pass" handles too.
class CmdTop : public uiCommandHandler {
  HX_CLASS(CmdTop)
public:
  e_evResult onClose(const Command*) {
    g_calls += "top:close ";
    return EV_RESULT_HANDLED;
  }
  e_evResult onPass(const Command*) {
    g_calls += "top:pass ";
    return EV_RESULT_HANDLED;
  }
};

// A game window: inherits "Close" from its base class.
class CmdGameTop : public CmdTop {
  HX_CLASS(CmdGameTop)
};

// A control that looks at "Pass" and lets it go on (answer 0).
class CmdLeaf : public uiCommandHandler {
  HX_CLASS(CmdLeaf)
public:
  e_evResult onPass(const Command*) {
    g_calls += "leaf:pass ";
    return EV_RESULT_NONE;
  }
};

}  // namespace

HX_CLASS_IMPL(CmdTop, uiCommandHandler) {
  REG_COMMAND_FUNC("Close", Command, &CmdTop::onClose);
  REG_COMMAND_FUNC("Pass", Command, &CmdTop::onPass);
}
HX_CLASS_IMPL(CmdGameTop, CmdTop) {}
HX_CLASS_IMPL(CmdLeaf, uiCommandHandler) { REG_COMMAND_FUNC("Pass", Command, &CmdLeaf::onPass); }

namespace {

class CommandRouting : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    g_calls.clear();
    top = new CmdGameTop;
    frame = new uiFrame;  // not a handler: commands pass over it
    leaf = new CmdLeaf;
    ASSERT_TRUE(frame->_addChild(leaf, nullptr));
    ASSERT_TRUE(top->_addChild(frame, nullptr));  // the leaf links as a descendant
  }
  void TearDown() override {
    if (other) other->destroy();
    top->destroy();
  }
  bool send(uiCommandHandler* h, const char* name) {
    Command c(name);
    return h->processCommand(&c);
  }

  CmdGameTop* top = nullptr;
  uiFrame* frame = nullptr;
  CmdLeaf* leaf = nullptr;
  CmdTop* other = nullptr;
};

TEST_F(CommandRouting, ClimbsToTheHandlerThatTakesIt) {
  EXPECT_EQ(leaf->getParentHandler(), top);
  EXPECT_EQ(top->getParentHandler(), nullptr);
  struct Case {
    const char* name;
    bool handled;
    const char* calls;
  };
  const Case cases[] = {
      {"cLoSe", true, "top:close "},             // case-blind, on the base class
      {"Pass", true, "leaf:pass top:pass "},     // 0 goes on to the parent
      {"Nobody", false, ""},                     // dropped at the top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    EXPECT_EQ(send(leaf, c.name), c.handled);
    EXPECT_EQ(g_calls, c.calls);
  }
  EXPECT_TRUE(leaf->isCommandSupported("CLOSE"));
  EXPECT_FALSE(leaf->_isCommandSupported("Close"));
  EXPECT_TRUE(leaf->_isCommandSupported("pass"));
  EXPECT_FALSE(top->isCommandSupported("Nobody"));
}

TEST_F(CommandRouting, MovingAHandlerRelinksIt) {
  other = new CmdTop;
  ASSERT_TRUE(top->_addChild(other, nullptr));
  // Moved below another handler: the old link breaks, the new one forms.
  frame->_removeChild(leaf);
  EXPECT_EQ(leaf->getParentHandler(), nullptr);
  EXPECT_EQ(leaf->getListenerCount(), 0);
  EXPECT_FALSE(send(leaf, "Close"));
  ASSERT_TRUE(other->_addChild(leaf, nullptr));
  EXPECT_EQ(leaf->getParentHandler(), other);
  EXPECT_EQ(leaf->getListenerCount(), 1);
  g_calls.clear();
  EXPECT_TRUE(send(leaf, "Close"));
  EXPECT_EQ(g_calls, "top:close ");
  // Moved straight on: detached from the old handler first, then linked.
  ASSERT_TRUE(frame->_addChild(leaf, nullptr));
  EXPECT_EQ(leaf->getParentHandler(), top);
  EXPECT_EQ(leaf->getListenerCount(), 1);
}

}  // namespace
