// The city game's usage-event hooks over the device's logger.
#include "game/shell/tarnwick_telemetry.h"

#include "platform_linux/iPhoneUsageHooks.h"

namespace Tarnwick {

// Every hook turns a moment of play into one logger call through send(), which alone tests this
// flag, so clearing it silences them all at once. Starting a scenario is the one event that can
// carry a key and a text; the others pass their code alone.
bool MTXTELEMETRY_bIsEnabled = true;

// The position is the scenario number, so scenario 2 sends "Heat Wave"; reordering entries would
// relabel the events.
const char* const TW_TelemetryText_ScenarioString[kTelemetryScenarioCount] = {
    "Olympics Incoming", "Impending Rubbish", "Heat Wave", "Build in the Blanks",
    "Fiery Rain",        "Police State",      "Illiteracy Ruins"};

namespace {
// The logger takes two key and text pairs; the second is always passed empty.
void send(int code, int keyType = kTelemetryKey_None, const char* text = nullptr) {
  if (!MTXTELEMETRY_bIsEnabled) return;
  iphone_logVantoEvent(code, keyType, text, kTelemetryKey_None, nullptr);
}
}  // namespace

void TW_MTXTelemetry_EventStartScenario(int scenario) {
  // The table has seven names: another number sends the event without one.
  if (scenario >= 0 && scenario < kTelemetryScenarioCount)
    send(kTelemetry_StartScenario, kTelemetryKey_ScenarioName, TW_TelemetryText_ScenarioString[scenario]);
  else
    send(kTelemetry_StartScenario);
}
void TW_MTXTelemetry_EventCompleteScenario() { send(kTelemetry_CompleteScenario); }
void TW_MTXTelemetry_EventStartTutorial() { send(kTelemetry_StartTutorial); }
void TW_MTXTelemetry_EventSkipTutorial() { send(kTelemetry_SkipTutorial); }
void TW_MTXTelemetry_EventCompleteTutorial() { send(kTelemetry_CompleteTutorial); }
void TW_MTXTelemetry_EventStartStarterCity() { send(kTelemetry_StartStarterCity); }
void TW_MTXTelemetry_EventStartStarterCityBasic() { send(kTelemetry_StartStarterCityBasic); }
void TW_MTXTelemetry_EventFingerPainting() { send(kTelemetry_FingerPainting); }

}  // namespace Tarnwick
