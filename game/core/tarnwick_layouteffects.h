// The effects the game plays by name on the city window's layout, and the
// controls it plays them on: the window's own effects in kCityWindow, and
// "Flash" on every control of a tutorial step's chain (the controls from the
// outermost menu button to the one the step names,
// TutorialScript::SelectControl::chainOf). `tw-sim check-data` requires each
// of these controls that a city window layout holds to define its effect.
#pragma once

namespace Tarnwick::LayoutEffect {

inline constexpr char kFlash[] = "Flash";
inline constexpr char kPressed[] = "Pressed";
inline constexpr char kDatePulse[] = "Date_Pulse";
// The windows' buttons greyed while the query tool is on.
inline constexpr char kQueryGreyed[] = "Query_Greyed";

inline constexpr char kScenarioInfoButton[] = "...ScenarioInfoButton";
inline constexpr char kGoToDisaster[] = "...GoToDisaster";
inline constexpr char kAdjustReview[] = "...Adjust_Review";

struct Entry {
  const char* control;  // a path below the window; null: the window itself
  const char* effect;
};

inline constexpr Entry kCityWindow[] = {
    {nullptr, kDatePulse},
    {kScenarioInfoButton, kFlash},
    {kScenarioInfoButton, kPressed},
    {kGoToDisaster, kFlash},
    {kAdjustReview, kQueryGreyed},
};

}  // namespace Tarnwick::LayoutEffect
