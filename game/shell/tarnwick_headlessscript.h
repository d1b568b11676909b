// A tutorial or scenario script run on a city without a screen: the game's
// script driven frame by frame beside the city's days, with a scripted
// stand-in for the player that presses the dialogs' Continue, sets the speed
// a step asks for and applies a zone step's area, and a trace of the steps,
// the conditions asked with their answers, the objective lines and the
// verdict. tw-sim script and the script tests share it.
#pragma once

#include <string>

namespace Tarnwick {

class Game;
class HeadlessCity;
class TutorialBase;
class TutorialScript;

class HeadlessScript {
public:
  typedef void (*TraceFn)(void* user, const char* line);
  // The verdict of a scenario: none yet, lost, won.
  enum e_Verdict { kNone = -1, kLose = 0, kWin = 1 };

  explicit HeadlessScript(HeadlessCity& city);

  // Loads the script file into the city's game (restoring its
  // "ActiveScriptStep" unless a new game starts a scenario) and attaches
  // it. False, with error(), when the file holds no script.
  bool Load(const char* path, bool newGame);
  // Runs frames until `days` days have passed, the script has ended, no day
  // passes for a long while (the game is paused), or the game's active step
  // becomes stopAt. The days passed.
  unsigned Run(unsigned days, const char* stopAt = nullptr);
  // The city's game, or null.
  Game* game() const;
  // Whether the game still holds the script.
  bool IsRunning() const;
  e_Verdict verdict() const { return m_verdict; }
  // The fail texts shown with the verdict (UTF-8), at most three.
  const std::string& failText(int i) const { return m_failTexts[i]; }
  int failTextCount() const { return m_failCount; }
  // Zone areas the stand-in applied.
  unsigned areasApplied() const { return m_areasApplied; }
  // The names of the steps that started, in order, joined by spaces.
  const std::string& stepsStarted() const { return m_steps; }
  void SetTrace(TraceFn fn, void* user) { m_traceFn = fn; m_traceUser = user; }
  const char* error() const { return m_error.c_str(); }

private:
  void _frame();
  // The stand-in for the player's finger on the innermost step.
  void _act(TutorialBase* step);
  void _traceConditions(TutorialBase* step);
  void _traceObjectives(TutorialBase* step);
  void _trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  TutorialScript* _script() const;

  HeadlessCity& m_city;
  TraceFn m_traceFn;
  void* m_traceUser;
  const TutorialBase* m_lastStep;
  bool m_disastersRunning = false;
  const TutorialBase* m_fingerStep;
  e_Verdict m_verdict;
  std::string m_failTexts[3];
  int m_failCount;
  unsigned m_areasApplied;
  std::string m_steps;
  std::string m_error;
};

}  // namespace Tarnwick
