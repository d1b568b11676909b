// The marketing and telemetry client's entry points: usage events recorded
// under the player's opt-out, cached in memory and in an SQLite file, posted
// in batches only to a configured tracking service; in-app messages shown as
// alerts; the games portal handed to the browser. Entry points on the main
// thread only; the host calls MTX_Poll every frame and the client's timers
// run inside it (a reply's parse runs on a worker thread of its own).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "App/MTXPlatform.h"

// The events a registered callback receives.
enum MTX_EventID {
  MTX_EVENT_POSTING_DONE = 1,    // a forced event post was answered with a code of 0 or more
  MTX_EVENT_POSTING_ERROR = 2,   // a forced event post was answered with a negative code (payload: the code as text)
  MTX_EVENT_BANNER = 19,         // payload: the banner record
  MTX_EVENT_BANNER_ERROR = 20,   // payload: the code as text
  MTX_EVENT_TICKERS = 23,        // payload: the list of ticker records
  MTX_EVENT_TICKERS_ERROR = 24,  // payload: the code as text
  MTX_EVENT_MESSAGE = 25,        // a message reply arrived (stored first)
  MTX_EVENT_MESSAGE_ERROR = 26,  // payload: the code as text
  MTX_EVENT_PORTAL_CLOSED = 31,
  MTX_EVENT_NO_REPLY = 34,       // 40 s without a response, or a forced post failed or its reply was unreadable
};

typedef void (*MTX_Callback)(MTX_EventID id, void* payload);

// The platform services the client uses (clock, log, alerts, links, the
// connection type and folders). Set once before the first entry point; the
// host gives the real ones (see MTXPlatform.h for the defaults).
void MTX_SetPlatform(const mtx::Platform& platform);

// Callback registry: 1 done, 0 refused (null, already registered, or not registered).
int MTX_RegisterHandler(MTX_Callback callback);
int MTX_UnregisterHandler(MTX_Callback callback);
// Calls every registered callback in registration order.
void MTX_Events_Send(MTX_EventID id, void* payload);

// Start delay, send interval (seconds) and cache size (events), clamped:
// 10 <= delay < 180 else 60; interval -1 or 300 < v < 3600 else 600; 0 < cache < 100 else 100.
int MTX_SetLoggingConfig(double startDelay, double sendInterval, double maxCache);
// The player's opt-out; saved with the user record at once.
void MTX_SetLoggingDisable(bool disable);
// Records one usage event: 1 when recorded or opted out, 0 when the event type is filtered.
// `date` is seconds since the Unix epoch (UTC).
int MTX_LogVantoServer(int hwId, int prodId, int sellId, const char* appVersion, int eventType, int keyType1,
                       const char* value1, int keyType2, const char* value2, double date);
// Posts the cached events on the first tick with no request under way
// (batch 200 on "W" or "G", else 100).
int MTX_PostEventsData();
// Shows the first stored message, or asks the message service for one.
int MTX_GetMessage(int hwId, int prodId, int sellId, const char* language, int messageType);
// Opens the games portal; 0 when it could not be made.
int MTX_ShowMoreGames(int hwId, int prodId, int sellId, const char* language, const char* version, const char* context);
void MTX_Pause();
void MTX_Resume();
// Saves the user record, stops the client and releases everything; terminal.
int MTX_CleanUp();
// "W", "G" or "N" by the platform's connection type.
std::string MTX_GetNetworkConnectionType();

// Runs the client's due timers (requests every 0.04 s, images every 0.05 s,
// the portal's link timer) and its network transfers; never waits.
void MTX_Poll();
// The answer to an alert the platform showed and left waiting (kAlertWaiting):
// the index of the pressed button (0 the first).
void MTX_AlertAnswered(int buttonIndex);
// Whether an alert of the client is up.
bool MTX_IsAlertShown();

// The events recorded and not yet posted, in step order within a session:
// those already in the event database, then those in memory. Each holds the
// texts "eventType", "step", "session", "eventKeyType01", "eventValue01",
// "eventKeyType02", "eventValue02" and "timestamp".
std::vector<std::map<std::string, std::string>> MTX_CopyRecordedEvents();
// Whether the player has opted out (false before the client has a record).
bool MTX_IsLoggingDisabled();

// Portal entry points.
typedef void (*MTXDMG_Callback)(MTX_EventID id, void* payload);
int MTXDMG_RegisterHandler(MTXDMG_Callback callback);
int MTXDMG_EnterMoreGames(int hwId, int prodId, int sellId, const char* language, const char* version,
                          const char* context);
int MTXDMG_ExitMoreGames();
void MTXDMG_PauseMoreGames();
void MTXDMG_ResumeMoreGames();
void MTXDMG_StartUp();
void MTXDMG_CleanUp();
void MTXDMG_SendLogin();
void MTXDMG_LoginDone();
