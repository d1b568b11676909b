// The tutorial or scenario script the game has loaded: a tree of step nodes
// under a TutorialScript root that the game drives frame by frame, with the
// values the layers read while a script runs and the occupant filter the
// city asks. The step classes are in tarnwick_tutorialsteps.h, the
// conditions and objectives in tarnwick_tutorialconditions.h.
#pragma once

#include "game/core/Tarnwick.h"
#include "platform/event/Event.h"
#include "platform/object/objContainer.h"
#include "platform/object/objNamedNode.h"

class ceSelected;
class uiButton;
class uiFrame;
class uiScrollFrame;
class uiText;

namespace Tarnwick {

class CityWindow;
class TutorialScript;

// A node of a script tree. Its own part (_isFinished) runs first; once that
// counts as finished the node drives its TutorialBase children one after the
// other as sub-steps, jumping by the name _nextSub gives.
class TutorialBase : public objNamedTree {
  HX_CLASS(TutorialBase)
public:
  TutorialBase() : m_started(false), m_currentSub(nullptr), m_script(nullptr) {}

  // One frame: the current sub-step when the own part is finished, then the
  // start hook once, then _update until the node is finished.
  void update(float dt);
  // Stores the root in this node and in every TutorialBase below it.
  virtual void initializeBase(TutorialScript* script);
  // Started, own part finished, and the last sub-step finished.
  virtual bool isFinished() const;
  // The parent's city window; none above the root.
  virtual CityWindow* _getCityWindow() const;
  virtual void _update(float dt) { (void)dt; }
  virtual bool _isFinished() const { return true; }
  virtual void _onStart() {}
  virtual void _onFinished() {}
  // The name of the sibling to continue with; none means the next sibling.
  virtual const char* _nextSub() const { return nullptr; }

  bool isStarted() const { return m_started; }
  TutorialBase* getCurrentSub() const { return m_currentSub; }
  TutorialScript* getScript() const { return m_script; }
  // The first TutorialBase child after `after` (from the first when null).
  TutorialBase* nextSubAfter(const TutorialBase* after) const;

protected:
  void _updateCurrentSub(float dt);
  // From n, the first sibling that is not finished, or the last one.
  TutorialBase* _skipFinished(TutorialBase* n) const;

  bool m_started;
  TutorialBase* m_currentSub;
  TutorialScript* m_script;
  friend class TutorialScript;
};

class TutorialScript : public TutorialBase {
  HX_CLASS(TutorialScript)
public:
  // Steps (tarnwick_tutorialsteps.h).
  class Step;
  class StartTutorial;
  class EndTutorial;
  class StartScenario;
  class EndScenario;
  class AdvisorStep;
  class MoreInfoStep;
  class SelectControl;
  class SelectTool;
  class SelectOccupantTool;
  class SelectZoneTool;
  class SelectGameSpeed;
  class ApplyTool;
  class SetView;
  class SetDateStep;
  class SetFundsStep;
  class SetDisasterStep;
  class SetGameSpeed;
  class WaitForStep;
  class WaitForStep_Fork;
  class FinishStep;
  class GenericFinishStep;
  class SetObjectives;
  class ReturnToMenuStep;
  // Conditions and objectives (tarnwick_tutorialconditions.h).
  class TestCondition;
  class TestCondition_OR;
  class TestValue;
  class DateTestCondition;
  class DateObjective;
  class ValueObjective;
  class RCIZoneObjective;

  // The optional topic list of the more-information dialog.
  class TutorialTopic : public objNode {
    HX_CLASS(TutorialTopic)
  public:
    TutorialTopic();
    ~TutorialTopic() override;
    HX_FILE_REF m_topicUIFile;      // "TopicUIFile"
    unsigned short* m_topicName;    // "TopicName"
    uiFrame* m_page;                // loaded from "TopicUIFile", a child of the window
  };
  class TutorialTopicList : public objContainer {
    HX_CLASS(TutorialTopicList)
  };

  // The largest garbage figures a script may set (displayed units, percent).
  static constexpr float kMaxStartingGarbage = 1.0e9f;
  static constexpr float kMaxGarbageAbductionEfficiencyPercent = 10000.0f;
  // The largest incinerator and waste-to-energy percentages a script may set.
  static constexpr float kMaxGarbageBurnEfficiencyPercent = 10000.0f;
  // Heads-up objective lines and fail texts a scenario evaluation keeps.
  static constexpr int kObjectiveLines = 3;
  static constexpr int kFailTexts = 6;

  TutorialScript();
  ~TutorialScript() override;
  void destroy() override;

  bool IsScenario() const { return m_scenario; }

  // Attaches the script to the city window once (a second call changes
  // nothing and answers true): finds the heads-up objective texts, loads the
  // tutorial and more-information dialogs and the topic pages into the
  // window, and initialises every step. A dialog that does not load is
  // logged and answers false; the steps are initialised all the same, since
  // every step runs without its dialog.
  bool setCityWindow(CityWindow* window);
  CityWindow* _getCityWindow() const override { return m_cityWindow; }
  // The name of the current top-level step; null when there is none.
  const char* getActiveStepName() const;
  // Makes the direct child of that name (any case) the current top-level
  // step; none when no TutorialBase child has it.
  void setActiveStep(const char* name);
  // Whether the player may place an occupant of the class: the current
  // steps' answer; every class when no step restricts it.
  bool allowOccupant(const Class* cls) const;
  // Rebuilds the dialog's bullet points from the step's "Bullet" variables;
  // the count of non-empty bullets is kept (bulletCount).
  void _setBulletPoints(const Step* step);
  int bulletCount() const { return m_bulletCount; }
  // The dialog buttons: Continue (or Exit), More, Back, and the maximise
  // control. Each answers handled.
  bool _onContinue();
  bool _onMoreInfo();
  bool _onBack();
  bool _onMaximize();
  // The same as the buttons' listeners.
  e_evResult _onContinueSelected(const ceSelected* ev);
  e_evResult _onMoreInfoSelected(const ceSelected* ev);
  e_evResult _onBackSelected(const ceSelected* ev);
  e_evResult _onMaximizeSelected(const ceSelected* ev);

  // The dialogs in the city window (null when the script has none).
  uiFrame* getDialog() const { return m_dialog; }
  uiFrame* getMoreInfoDialog() const { return m_moreInfoDialog; }
  // Whether the tutorial dialog is minimised (its "Minimize" effect runs).
  bool isDialogMinimized() const;
  // The heads-up objective elements: texts 0 to 2, values 0 to 2, the date
  // label and the date text (null where the window has none).
  enum { kHudTexts = 8 };
  uiText* getHudText(int i) const { return (i >= 0 && i < kHudTexts) ? m_hudTexts[i] : nullptr; }
  // Objective line 0 to 2 of the heads-up display: its text and its value,
  // both shown with their effects (a line or element the window lacks: nothing).
  void _showObjectiveLine(int line, const unsigned short* text, const char* value);
  // The deadline's date text, shown with its label.
  void _showObjectiveDate(const char* date);
  // Opens a dialog frame over the city: the overlay marked open, "Minimize"
  // removed, shown with its effect, scrolled to the top, its header set.
  void _openDialog(uiFrame* dialog, const unsigned short* header);
  // Hides a dialog with its effect; with `overlayOff` the overlay is marked
  // closed (touch controls as given).
  void _closeDialog(uiFrame* dialog, bool touchControls);
  // The innermost current step (the deepest current sub-step); null when
  // no step is current.
  TutorialBase* getInnermostStep() const;

  // Registered values, in registration order.
  HX_FILE_REF m_overlayUI;          // "OverlayUI"
  HX_FILE_REF m_overlayMoreInfoUI;  // "OverlayMoreInfoUI"
  HX_FILE_REF m_topicsFile;         // "TopicsFile"
  bool m_scenario;                  // "Scenario"
  bool m_disableBonds;              // "DisableBonds": read by the bonds window
  bool m_enableLandfill;            // "EnableLandfill"
  bool m_setBuildingBirthDate;      // "SetBuildingBirthDate": read by SetDateStep
  // "GarbageAbductionEfficiency_Percent": scales the monthly garbage abduction allowance.
  float m_garbageAbductionEfficiencyPercent;
  float m_incineratorEfficiencyPercent;  // "IncineratorEfficiency_Percent": scales incinerator capacity
  // "WasteToEnergyEfficiency_Percent": scales the waste-to-energy plants' garbage capacity.
  float m_wasteToEnergyEfficiencyPercent;
  float m_waterInfrastructureEfficiencyPercent;  // "WaterInfrastructureEfficiency_Percent"
  float m_waterInfrastructureHalfLifeMonths;     // "WaterInfrastructureHalfLife_Months"
  // "StartingGarbage": a scenario's starting garbage in displayed units; the
  // script's date step hands it to the pollution layer when above 0.
  float m_startingGarbage;

  // A value that is not a finite number or is negative is ignored (warning,
  // the old value stays); a huge one is clamped to its maximum. True.
  bool setGarbageAbductionEfficiencyPercent(float v);
  bool setIncineratorEfficiencyPercent(float v);
  bool setWasteToEnergyEfficiencyPercent(float v);
  bool setStartingGarbage(float v);

  // Warns once per script and message key (unknown commands, too many
  // objective lines or fail texts); the file name is part of the text.
  void _warnOnce(unsigned key, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The script's file name for log lines ("(script)" when unknown).
  const char* _fileName() const;
  void _setFile(HX_FILE_REF file) { m_file = file; }

private:
  // Loads a dialog layout into the window, hidden; null (logged) on failure.
  uiFrame* _loadDialog(HX_FILE_REF file, const char* what);
  void _loadTopics();

  CityWindow* m_cityWindow;
  uiFrame* m_dialog;          // "OverlayUI", a child of the window
  uiFrame* m_moreInfoDialog;  // "OverlayMoreInfoUI", a child of the window
  uiScrollFrame* m_bullets;   // the dialog's "...ScrollBullet"
  uiText* m_hudTexts[kHudTexts];
  TutorialTopicList* m_topicList;  // owned
  int m_bulletCount;
  unsigned m_warned;  // bits of the once-only warnings given
  HX_FILE_REF m_file;
};

}  // namespace Tarnwick
