// A machine loaded from a data file runs as one built in code: states,
// functions, steps with their parameters, state and machine commands.
#include "StateFixture.h"

#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"

namespace {
// Menu records its Init and can start Game.Play; Quit belongs to the machine itself. Game has no
// Init function, so entering it leaves no trace.
const char* kFlow =
    "StateMachine Flow\n"
    "{\n"
    "  InitialState = \"Menu\";\n"
    "  State Menu\n"
    "  {\n"
    "    State::Function Init\n"
    "    {\n"
    "      State::Function::Step { Function = TestStateListener::rec; objVariable tag { Value = \"Init Menu\"; } }\n"
    "    }\n"
    "    State::Command Start\n"
    "    {\n"
    "      State::Function::Step { Function = StateMachine::navigate; objVariable state { Value = \"Game.Play\"; } }\n"
    "    }\n"
    "  }\n"
    "  State Game\n"
    "  {\n"
    "    UserOwnable = false;\n"
    "    State Play\n"
    "    {\n"
    "      State::Function Init\n"
    "      {\n"
    "        State::Function::Step { Function = TestStateListener::rec; objVariable tag { Value = \"Init Play\"; } }\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "  StateMachine::Command Quit\n"
    "  {\n"
    "    State::Function::Step { Function = TestStateListener::rec; objVariable tag { Value = \"Quit\"; } }\n"
    "  }\n"
    "}\n";

// The tests never call the factory; it only has to exist while they load .gvf files. It is made
// after the base set-up and deleted before the base tear-down.
class StateLoad : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    factory = new gvFileFactory;
  }
  void TearDown() override {
    delete factory;
    GvTest::TearDown();
  }
  gvFileFactory* factory = nullptr;
};

TEST_F(StateLoad, MachineFromDataFileRunsItsStatesAndCommands) {
  writeFile("flow.gvf", kFlow);
  // The second argument is the class the file must hold. Any other class gives null, so the
  // downcast below relies on the check in between.
  objSerial* loaded = objSerial::_load(File::registerFilename("flow.gvf", true), &StateMachine::s_typeInfo);
  ASSERT_NE(loaded, nullptr);
  StateMachine* m = static_cast<StateMachine*>(loaded);
  EXPECT_STREQ(m->getName(), "Flow");
  EXPECT_STREQ(m->getInitialState(), "Menu");
  State* game = m->findState("Game");
  ASSERT_NE(game, nullptr);
  EXPECT_FALSE(game->isUserOwnable());
  // A function child is tied to its slot in the state by its name, here "Init".
  ASSERT_NE(m->findState("Menu")->m_fnInit, nullptr);
  TestStateListener rec;
  m->addStateListener(&rec);
  ASSERT_TRUE(m->initialize());
  ASSERT_TRUE(m->update());
  UserCommand start("Start", nullptr);
  EXPECT_TRUE(m->processCommand(&start));
  ASSERT_TRUE(m->update());
  // The command only asked for the navigation; this update passed through Game and ended in Play.
  EXPECT_STREQ(m->getCurrentState()->getName(), "Play");
  UserCommand quit("quit", nullptr);  // names compare without case
  // Neither Play nor Game has a "Quit", so the search ends at the command of the machine.
  EXPECT_TRUE(m->processCommand(&quit));
  EXPECT_EQ(rec.joined(), "Init Menu, Init Play, Quit");
  m->destroy();
}

// Covers two ways to get null: a file that exists but describes an objNamedTree, and a file that
// was never written.
TEST_F(StateLoad, FileOfAnotherClassOrMissingLoadsNothing) {
  writeFile("other.gvf", "objNamedTree T { }\n");
  EXPECT_EQ(objSerial::_load(File::registerFilename("other.gvf", true), &StateMachine::s_typeInfo), nullptr);
  EXPECT_EQ(objSerial::_load(File::registerFilename("absent.gvf", true), &StateMachine::s_typeInfo), nullptr);
}
}  // namespace
