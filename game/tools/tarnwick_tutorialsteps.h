// The steps of a tutorial or scenario script: each starts once, runs until
// its own part is finished, then drives its sub-steps and hands over to the
// step its "GoTo" names or to its next sibling.
#pragma once

#include <cstdint>
#include <vector>

#include "game/core/tarnwick_citytypes.h"
#include "game/disaster/tarnwick_disastertype.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "math/Rectf.h"


class ceSelected;
class uiControl;
class uiList;

namespace Tarnwick {

class evToolConfirmed;
class goCity;

class TutorialScript::Step : public TutorialBase {
  HX_CLASS(Step)
public:
  Step() : m_goTo(nullptr), m_nextStep(nullptr), m_nextSet(false) {}
  ~Step() override;

  // The dialog buttons: 1 when the step handled the button, 0 otherwise.
  virtual int onContinue() { return 0; }
  virtual int onMoreInfo() { return 0; }
  virtual int onBack() { return 0; }
  // The current sub-step's answer when it is a Step; true otherwise.
  virtual bool allowOccupant(const Class* cls) const;

  void _onStart() override;
  // "GoTo", unless a condition chose the next step.
  const char* _nextSub() const override { return m_nextSet ? m_nextStep : m_goTo; }
  // Chooses the next step by name (none: the next sibling).
  void _setNextStep(const char* name) { m_nextStep = name; m_nextSet = true; }
  // The game's city, when there is one.
  static goCity* _city();
  // Whether the step has a child of class Step.
  bool _hasStepChild() const;

  char* m_goTo;  // "GoTo"

private:
  const char* m_nextStep;  // not owned: a condition's "GoTo"
  bool m_nextSet;
};

class TutorialScript::StartTutorial : public Step {
  HX_CLASS(StartTutorial)
public:
  void _onStart() override;
};

class TutorialScript::EndTutorial : public Step {
  HX_CLASS(EndTutorial)
public:
  void _onStart() override;
};

class TutorialScript::StartScenario : public Step {
  HX_CLASS(StartScenario)
};

class TutorialScript::EndScenario : public Step {
  HX_CLASS(EndScenario)
public:
  void _onStart() override;
};

class TutorialScript::AdvisorStep : public Step {
  HX_CLASS(AdvisorStep)
public:
  AdvisorStep() : m_header(nullptr), m_text(nullptr), m_finished(false), m_continued(false) {}
  ~AdvisorStep() override;
  void _onStart() override;
  void _update(float dt) override;
  bool _isFinished() const override { return m_finished; }
  // With Step children: finished, 0 (the script minimises the dialog and the
  // children run). Otherwise: continued, 1.
  int onContinue() override;

  unsigned short* m_header;  // "Header"
  unsigned short* m_text;    // "Text"
  bool m_finished;
  bool m_continued;
};

class TutorialScript::MoreInfoStep : public AdvisorStep {
  HX_CLASS(MoreInfoStep)
public:
  MoreInfoStep() : m_topicList(nullptr), m_topic(nullptr) {}
  void _onStart() override;
  void _update(float dt) override;
  int onContinue() override;
  // Opens the selected topic's page over the dialog.
  int onMoreInfo() override;
  // Back from a topic page to the dialog.
  int onBack() override;

  uiList* m_topicList;
  TutorialTopic* m_topic;  // the selected topic, or none
};

class TutorialScript::SelectControl : public Step {
  HX_CLASS(SelectControl)
public:
  SelectControl() : m_control(nullptr), m_current(nullptr), m_finished(false), m_lastPressed(false) {}
  ~SelectControl() override;
  // Builds the chain of controls from the outermost menu button to the
  // target, makes the first current and clears the active tool.
  void _onStart() override;
  // The chain of the control at `path` below the window: the control, and
  // before it, for each menu that holds the one after, the first sub-menu
  // below the window that opens that menu; empty when the path finds no
  // control. Every control of a chain flashes ("Flash") in its turn.
  static std::vector<uiControl*> chainOf(const objNode* window, const char* path);
  // Finished once the selection is complete; otherwise the flash walks back
  // while the current control's menus are closed.
  void _update(float dt) override;
  bool _isFinished() const override { return m_finished; }
  // Disables the chain's controls and drops their flash and listeners.
  void _onFinished() override;
  // The last control of the chain was pressed (at once for an empty chain):
  // the step waits until the player did what its bullets ask.
  virtual bool _isSelectionComplete() const { return m_chain.empty() || m_lastPressed; }

  // The current control was pressed: the next one becomes current.
  e_evResult _onControlSelected(const ceSelected* ev);
  // Makes a control of the chain current: it flashes and listens, the chain
  // is enabled up to it and disabled after it.
  void _setCurrent(uiControl* control);
  const std::vector<uiControl*>& getChain() const { return m_chain; }
  uiControl* getCurrent() const { return m_current; }

  char* m_control;  // "Control"
  std::vector<uiControl*> m_chain;
  uiControl* m_current;
  bool m_finished;
  bool m_lastPressed;
};

class TutorialScript::SelectTool : public SelectControl {
  HX_CLASS(SelectTool)
public:
  // Every ApplyTool child finished (true without any).
  bool isFinished() const override;
  // The city window's active tool is set.
  bool _isSelectionComplete() const override;
  // Clears the window's active tool, then as SelectControl.
  void _onFinished() override;
  // Whether the area (cells x0 <= x < x1, z0 <= z < z1) already holds what
  // the tool would make; false for the plain tool.
  virtual bool isToolAlreadyApplied(const Recti& area) const { (void)area; return false; }
};

class TutorialScript::SelectOccupantTool : public SelectTool {
  HX_CLASS(SelectOccupantTool)
public:
  SelectOccupantTool() : m_occupantClass(nullptr) {}
  // Every cell holds an occupant of "OccupantClass" (or derived).
  bool isToolAlreadyApplied(const Recti& area) const override;
  // Refuses classes that are not "OccupantClass" when it is set.
  bool allowOccupant(const Class* cls) const override;

  const Class* m_occupantClass;  // "OccupantClass"
};

class TutorialScript::SelectZoneTool : public SelectTool {
  HX_CLASS(SelectZoneTool)
public:
  SelectZoneTool() : m_zoneType(0) {}
  // Every cell has the zone type "ZoneType"; true for an empty area.
  bool isToolAlreadyApplied(const Recti& area) const override;

  int m_zoneType;  // "ZoneType" (goZoneLayer::e_ZoneType)
};

class TutorialScript::SelectGameSpeed : public SelectControl {
  HX_CLASS(SelectGameSpeed)
public:
  // The city runs at kLlama.
  bool _isSelectionComplete() const override;
};

class TutorialScript::ApplyTool : public Step {
  HX_CLASS(ApplyTool)
public:
  ApplyTool() : m_point1{0, 0}, m_point2{0, 0}, m_done(false) {}
  // After the base work: started and done when the nearest SelectTool finds
  // the area already applied.
  void initializeBase(TutorialScript* script) override;
  void _onStart() override;
  bool _isFinished() const override { return m_done; }
  // The cells between the two points, bounds inclusive below and exclusive
  // above, clamped into the city's map.
  Recti getArea() const;
  // The active tool confirmed its action over the area.
  void _onToolConfirmed() { m_done = true; }
  e_evResult _onToolConfirmedEvent(const evToolConfirmed* ev);

  int32_t m_point1[2];  // "Point1": cell x, z
  int32_t m_point2[2];  // "Point2"
  bool m_done;
};

class TutorialScript::SetView : public Step {
  HX_CLASS(SetView)
public:
  SetView() : m_cell{0, 0}, m_zoom(2.0f) {}
  // Zooms the city window's view to the cell, kept inside the map.
  void _onStart() override;
  int32_t m_cell[2];  // "Cell"
  float m_zoom;       // "Zoom"
};

class TutorialScript::SetDateStep : public Step {
  HX_CLASS(SetDateStep)
public:
  SetDateStep() : m_day(0), m_month(0), m_year(1985) {}
  // Changes the date; a date the calendar does not have is refused with a
  // log line naming the step, and the city's date stays.
  void _onStart() override;
  uint32_t m_day, m_month, m_year;  // "Day", "Month", "Year"
};

class TutorialScript::SetFundsStep : public Step {
  HX_CLASS(SetFundsStep)
public:
  SetFundsStep() : m_funds(0) {}
  void _onStart() override;
  int64_t m_funds;  // "Funds"
};

class TutorialScript::SetDisasterStep : public Step {
  HX_CLASS(SetDisasterStep)
public:
  SetDisasterStep() : m_disaster(kGZDISASTERID_None) {}
  void _onStart() override;
  e_DisasterType m_disaster;  // "Disaster"
};

class TutorialScript::SetGameSpeed : public Step {
  HX_CLASS(SetGameSpeed)
public:
  SetGameSpeed() : m_speed(kPaused) {}
  void _onStart() override;
  tGameSpeed m_speed;  // "Speed"
};

class TutorialScript::WaitForStep : public Step {
  HX_CLASS(WaitForStep)
public:
  WaitForStep() : m_done(false) {}
  void _onStart() override;
  // Asks every condition in order; done when all hold in this frame.
  void _update(float dt) override;
  bool _isFinished() const override { return m_done; }
  bool m_done;
};

class TutorialScript::WaitForStep_Fork : public WaitForStep {
  HX_CLASS(WaitForStep_Fork)
public:
  // Done at the first condition that holds, continuing with its "GoTo".
  void _update(float dt) override;
};

class TutorialScript::FinishStep : public Step {
  HX_CLASS(FinishStep)
public:
  // 0 tracking objectives, 1 dialog to show, 2 dialog shown, 3 continued
  // and hiding, 4 finished.
  enum e_State { kTracking = 0, kShowDialog = 1, kShown = 2, kHiding = 3, kFinished = 4 };

  FinishStep();
  ~FinishStep() override;
  void _onStart() override;
  void _update(float dt) override;
  bool _isFinished() const override { return m_state == kFinished; }
  int onContinue() override;
  virtual int _getStartState() const { return kShowDialog; }
  // Picks the header and text of the dialog.
  virtual void _setText();
  void _showDialog();
  void _clearFailTexts();

  int getState() const { return m_state; }
  const unsigned short* getHeader() const { return m_currentHeader; }
  const unsigned short* getText() const { return m_currentText; }
  const unsigned short* getFailText(int i) const { return (i >= 0 && i < kFailTexts) ? m_failTexts[i] : nullptr; }

  unsigned short* m_headerWin;   // "Header_win"
  unsigned short* m_textWin;     // "Text_win"
  unsigned short* m_headerLose;  // "Header_lose"
  unsigned short* m_textLose;    // "Text_lose"

protected:
  int m_state;
  const unsigned short* m_currentHeader;  // into the values above
  const unsigned short* m_currentText;
  const unsigned short* m_failTexts[kFailTexts];  // the objectives' "FailText"
};

class TutorialScript::GenericFinishStep : public FinishStep {
  HX_CLASS(GenericFinishStep)
public:
  // The lose texts when a condition child does not hold, else the win texts.
  void _setText() override;
};

class TutorialScript::SetObjectives : public FinishStep {
  HX_CLASS(SetObjectives)
public:
  void _onStart() override;
  void _update(float dt) override;
  void _onFinished() override;
  int _getStartState() const override { return kTracking; }
  void _setText() override {}
  // One evaluation of the objectives: dates, value objectives, zone
  // objectives; ends the scenario (paused, win or lose texts) when the
  // deadline passed or an objective failed at once.
  void _evaluateObjectives();
  // Whether the latest evaluation found every objective met.
  bool allMet() const { return m_allMet; }

private:
  bool m_allMet = true;
};

class TutorialScript::ReturnToMenuStep : public Step {
  HX_CLASS(ReturnToMenuStep)
public:
  ReturnToMenuStep() : m_state(nullptr), m_done(false) {}
  // Sends the city window's state machine to "State", then done.
  ~ReturnToMenuStep() override;
  void _update(float dt) override;
  bool _isFinished() const override { return m_done; }
  char* m_state;  // "State"
  bool m_done;
};

}  // namespace Tarnwick
