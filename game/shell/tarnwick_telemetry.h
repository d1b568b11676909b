// The usage events of the city game: one free function per moment of play,
// each handing its event to the device's usage-event logger.
#pragma once

namespace Tarnwick {

// While false every hook does nothing.
extern bool MTXTELEMETRY_bIsEnabled;
// Scenario names sent with the scenario event, by scenario number.
constexpr int kTelemetryScenarioCount = 7;
extern const char* const TW_TelemetryText_ScenarioString[kTelemetryScenarioCount];

// The service's event codes and key type (one code per hook).
enum e_TelemetryCode : int {
  kTelemetry_StartScenario = 1301,
  kTelemetry_CompleteScenario = 1302,
  kTelemetry_StartTutorial = 1303,
  kTelemetry_SkipTutorial = 1304,
  kTelemetry_CompleteTutorial = 1305,
  kTelemetry_StartStarterCity = 1306,
  kTelemetry_StartStarterCityBasic = 1307,
  kTelemetry_FingerPainting = 1308,
};
constexpr int kTelemetryKey_None = 0;
constexpr int kTelemetryKey_ScenarioName = 1;

// A scenario number outside 0 to 6 sends no name.
void TW_MTXTelemetry_EventStartScenario(int scenario);
void TW_MTXTelemetry_EventCompleteScenario();
void TW_MTXTelemetry_EventStartTutorial();
void TW_MTXTelemetry_EventSkipTutorial();
void TW_MTXTelemetry_EventCompleteTutorial();
void TW_MTXTelemetry_EventStartStarterCity();
void TW_MTXTelemetry_EventStartStarterCityBasic();
void TW_MTXTelemetry_EventFingerPainting();

}  // namespace Tarnwick
