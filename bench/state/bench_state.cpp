// State machines: navigation across a depth-5 machine and name dispatch of
// 200 commands, beside a plain hierarchical machine and an unordered_map
// dispatch of the same names.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/object/objVariable.h"
#include "platform/state/StateMachine.h"

namespace {
// Measures moving between two five-state branches and answering 200 named commands, each beside a
// plain C++ counterpart. Machine builds a StateMachine whose Init, Term and command functions each
// hold one step bound to BenchListener::hit, so a single counter shows that the work took place.
// Its constructor leaves the machine in the left branch, where both machine benchmarks start, and
// runs outside the timed loops.
class BenchListener : public Object {
  HX_CLASS(BenchListener)
public:
  long hits = 0;
  e_evResult hit(const StateEvent*) {
    ++hits;
    return EV_RESULT_HANDLED;
  }
};
}  // namespace

// The class name and "hit" together form the string that addHit() looks up, so a rename has to
// change both.
HX_CLASS_IMPL(BenchListener, Object) { REG_EVENT_FUNC("hit", StateEvent, &BenchListener::hit); }

namespace {
const int kDepth = 5;
const int kCommands = 200;
// 200 / 5 = 40. The division must be exact, or the last commands would belong to no state.
const int kPerLevel = kCommands / kDepth;

State* addState(objNode* parent, const char* name) {
  State* s = new State;
  s->_setName(name);
  parent->_addChild(s, nullptr);
  return s;
}

// The step is given a function but no object to call it on. The counts are expected in the
// listener that Machine adds before initialize().
void addHit(State::Function* fn) {
  State::Function::Step* step = new State::Function::Step;
  step->setFunction(Class::GetEventFunction("BenchListener::hit"));
  fn->_addChild(step, nullptr);
}

std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kCommands; ++i) names.push_back("Command_" + std::to_string(i));
  return names;
}

// Two depth-5 branches, L0.L1.L2.L3.L4 and R0.R1.R2.R3.R4, with an Init and a
// Term step in every state; the left branch carries 40 inherited commands a level.
struct Machine {
  StateMachine* m;
  // A member, so it is destroyed only after the body of ~Machine() has destroyed the machine that
  // was given its address.
  BenchListener listener;
  Machine() {
    // BENCHMARK_MAIN does no engine setup, so each Machine does it before creating reflected
    // objects.
    Namespace::initialize();
    m = new StateMachine;
    m->_setName("Bench");
    const std::vector<std::string> names = commandNames();
    for (char side : {'L', 'R'}) {
      objNode* parent = m;
      for (int d = 0; d < kDepth; ++d) {
        // The side letter and one digit: side L at depth 3 gives "L3". A depth past 10 would need
        // a second digit.
        char name[4] = {side, char('0' + d), 0, 0};
        State* s = addState(parent, name);
        for (const char* f : {"Init", "Term"}) {
          State::Function* fn = new State::Function;
          fn->_setName(f);
          s->_addChild(fn, nullptr);
          addHit(fn);
        }
        // Level d owns names d * 40 to d * 40 + 39, so L2 has Command_80 to Command_119. From L4
        // the full 200 depend on the inherited flag, as 160 of them sit on the states above it.
        if (side == 'L')
          for (int i = d * kPerLevel; i < (d + 1) * kPerLevel; ++i) {
            State::Command* c = new State::Command;
            c->_setName(names[i].c_str());
            c->m_inherited = true;
            s->_addChild(c, nullptr);
            addHit(c);
          }
        parent = s;
      }
    }
    m->addStateListener(&listener);
    m->initialize();
    // BM_Navigate_Ours counts on this start by going right first, and BM_Commands_Ours needs it
    // because the right branch has no commands.
    m->navigate("L0.L1.L2.L3.L4", 0, nullptr);
    m->update();
    m->update();
  }
  ~Machine() { m->destroy(); }
};

void BM_Navigate_Ours(benchmark::State& state) {
  Machine mc;
  bool left = true;
  for (auto _ : state) {
    // Flipped first, so that each pass leaves the current branch. The two paths share no state, so
    // a move leaves five states and enters five.
    left = !left;
    mc.m->navigate(left ? "L0.L1.L2.L3.L4" : "R0.R1.R2.R3.R4", 0, nullptr);
    mc.m->update();
  }
  benchmark::DoNotOptimize(mc.listener.hits);
  // Checks once, after the loop, the innermost state of the last target.
  if (strcmp(mc.m->getCurrentState()->getName(), left ? "L4" : "R4") != 0) state.SkipWithError("did not arrive");
}
BENCHMARK(BM_Navigate_Ours);

// Anchor: a plain hierarchical machine: paths as vectors, term up to the
// common prefix, init down from it, through std::function callbacks.
void BM_Navigate_Anchor(benchmark::State& state) {
  long hits = 0;
  std::function<void()> init = [&] { ++hits; };
  std::function<void()> term = [&] { ++hits; };
  std::vector<std::string> left, right, current;
  for (int d = 0; d < kDepth; ++d) {
    left.push_back(std::string("L") + char('0' + d));
    right.push_back(std::string("R") + char('0' + d));
  }
  current = left;
  bool toLeft = true;
  for (auto _ : state) {
    toLeft = !toLeft;
    const std::vector<std::string>& target = toLeft ? left : right;
    // L0 and R0 already differ, so common stays 0 and each pass makes five term and five init
    // calls.
    size_t common = 0;
    while (common < current.size() && common < target.size() && current[common] == target[common]) ++common;
    while (current.size() > common) {
      term();
      current.pop_back();
    }
    for (size_t i = common; i < target.size(); ++i) {
      current.push_back(target[i]);
      init();
    }
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Navigate_Anchor);

void BM_Commands_Ours(benchmark::State& state) {
  Machine mc;
  const std::vector<std::string> names = commandNames();
  std::vector<UserCommand> commands;
  for (const std::string& n : names) commands.emplace_back(n.c_str(), nullptr);
  for (auto _ : state) {
    for (const UserCommand& c : commands) benchmark::DoNotOptimize(mc.m->processCommand(&c));
  }
  // A lower bound, because the Init steps run on the way to L4 add to hits as well.
  if (mc.listener.hits < (long)state.iterations() * kCommands) state.SkipWithError("a command was not answered");
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_Commands_Ours);

void BM_Commands_Anchor(benchmark::State& state) {
  long hits = 0;
  std::unordered_map<std::string, std::function<int()>> table;
  const std::vector<std::string> names = commandNames();
  for (const std::string& n : names) table[n] = [&hits] { ++hits; return 1; };
  std::vector<const char*> keys;
  for (const std::string& n : names) keys.push_back(n.c_str());
  for (auto _ : state) {
    for (const char* k : keys) {
      // The key is a const char*, so each lookup builds a std::string and hashes it before the
      // call through std::function.
      auto it = table.find(k);
      benchmark::DoNotOptimize(it != table.end() ? it->second() : 0);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_Commands_Anchor);
}  // namespace

BENCHMARK_MAIN();
