// The conditions a script waits on and the objectives a scenario shows and
// judges: AND and OR trees, date tests, value tests against the city's
// figures (read at most once a game day) and zone targets.
#pragma once

#include <cstdint>

#include "game/core/cRZDate.h"
#include "game/tools/tarnwick_tutorialscript.h"

namespace Tarnwick {

class goCity;

class TutorialScript::TestCondition : public objNamedTree {
  HX_CLASS(TestCondition)
public:
  TestCondition() : m_initialised(false), m_goTo(nullptr) {}
  ~TestCondition() override;
  virtual void initializeCondition() { m_initialised = true; }
  // All children hold (true without children); stops at the first that does not.
  virtual bool CheckCondition();
  const char* GetGoToStep() const { return m_goTo; }
  // The script this condition belongs to (its nearest ancestor), or null.
  TutorialScript* _script() const;

  bool m_initialised;
  char* m_goTo;  // "GoTo"
};

class TutorialScript::TestCondition_OR : public TestCondition {
  HX_CLASS(TestCondition_OR)
public:
  // Any child holds (true without children); stops at the first that does.
  bool CheckCondition() override;
};

class TutorialScript::TestValue : public TestCondition {
  HX_CLASS(TestValue)
public:
  enum e_Command {
    kFunds, kPopulation, kBuildings, kResidential, kAura, kPower, kPlumbing, kPollution, kBudget, kTransit,
    kTraffic, kPolice, kFire, kCrime, kZone, kCommandCount
  };
  enum e_Cond { kEQ, kNE, kLT, kGT, kLE, kGE };

  TestValue() : m_command(nullptr), m_type(nullptr), m_value(0), m_cond(nullptr) {}
  ~TestValue() override;
  // Maps "Command", "Type" and "Cond"; an unknown command or comparison
  // makes the test invalid and is logged once with the script's file.
  void initializeCondition() override;
  // True at most once a game day: the first call after the date changed
  // reads the figure and compares it; every other call answers false.
  bool CheckCondition() override;
  // The figure of a command and item in the city; false when the item is
  // outside the command's list or the city lacks the layer.
  static bool ReadValue(const goCity* city, int command, int item, int64_t& out);
  // The numbers of a command name and an item name; -1 when unknown.
  static int CommandNumber(const char* name);
  static int ItemNumber(int command, const char* name);

  bool valueWasRead() const { return m_valueRead; }
  // The answer of the latest call that read a value.
  bool lastAnswer() const { return m_lastAnswer; }
  int64_t lastValue() const { return m_lastValue; }
  bool isValid() const { return m_valid; }

  char* m_command;  // "Command"
  char* m_type;     // "Type"
  int64_t m_value;  // "Value"
  char* m_cond;     // "Cond"

protected:
  int m_commandNo = 0;
  int m_item = 0;
  int m_comparison = 0;
  bool m_valid = false;
  uint32_t m_lastDate = 0;
  int64_t m_lastValue = 0;
  bool m_valueRead = false;
  bool m_lastAnswer = false;
};

class TutorialScript::DateTestCondition : public TestCondition {
  HX_CLASS(DateTestCondition)
public:
  DateTestCondition() : m_day(7), m_month(8), m_year(1985) {}
  // The city's date is strictly later than (Month, Day, Year); asked every call.
  bool CheckCondition() override;
  // The target's day number; 0 for a date the calendar does not have.
  uint32_t TargetDay() const;
  uint32_t m_day, m_month, m_year;  // "Day", "Month", "Year"
};

class TutorialScript::DateObjective : public DateTestCondition {
  HX_CLASS(DateObjective)
public:
  void _onStart() { m_dateShown = false; }
  bool m_dateShown = false;
};

class TutorialScript::ValueObjective : public TestValue {
  HX_CLASS(ValueObjective)
public:
  enum e_Display { kJustShowIt, kCountdown, kPercent, kTons, kHeaderOnly, kAura };
  ValueObjective() : m_headerShow(false), m_headerText(nullptr), m_immediateFail(false), m_failText(nullptr),
                     m_headerDisplay(nullptr) {}
  ~ValueObjective() override;
  void initializeCondition() override;
  // When the latest check read a value that differs from the one shown:
  // formats it by the display mode into the heading's value text.
  void UpdateHeader(TutorialScript* script, int line);
  // The value text last formatted ("" before the first).
  const char* valueText() const { return m_valueText; }
  // The value text of a figure against the goal, by display mode.
  static void FormatValue(int mode, int64_t v, int64_t goal, char* out, unsigned size);

  bool m_headerShow;             // "HeaderShow"
  unsigned short* m_headerText;  // "HeaderText"
  bool m_immediateFail;          // "ImmediateFail"
  unsigned short* m_failText;    // "FailText"
  char* m_headerDisplay;         // "HeaderDisplay"
  int m_display = kJustShowIt;

private:
  int64_t m_lastShown = -1;
  char m_valueText[48] = {};
};

class TutorialScript::RCIZoneObjective : public TestCondition {
  HX_CLASS(RCIZoneObjective)
public:
  RCIZoneObjective() : m_headerText(nullptr), m_failText(nullptr) {}
  ~RCIZoneObjective() override;
  void initializeCondition() override;
  // Each group's zoned cells reach its target.
  bool CheckCondition() override;
  static void GetCurrentZones(const goCity* city, uint32_t& res, uint32_t& com, uint32_t& ind);
  // "%d:%d:%d": the zones added since the base counts.
  void FormatValue(char* out, unsigned size) const;

  unsigned short* m_headerText;  // "HeaderText"
  unsigned short* m_failText;    // "FailText"
  uint32_t m_baseResidential = 0, m_baseCommercial = 0, m_baseIndustrial = 0;  // "Base..."
  uint32_t m_newResidential = 0, m_newCommercial = 0, m_newIndustrial = 0;     // "New..."
  uint32_t m_target[3] = {0, 0, 0};
};

}  // namespace Tarnwick
