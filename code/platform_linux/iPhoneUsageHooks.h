// The device hooks for usage events and screen dimming. The marketing client
// that would forward usage events does not exist on this host: each event is
// kept in a small in-memory list (newest last, at most kMaxUsageEvents) that
// tests and tools read; nothing is sent anywhere.
#pragma once

#include <cstddef>

// One usage event as the game handed it over.
struct iPhoneUsageEvent {
  int code;
  int keyType1;
  char text1[64];
  int keyType2;
  char text2[64];
};

constexpr size_t kMaxUsageEvents = 64;

// Records one usage event unless the player opted out; texts may be null and
// are cut to 63 bytes. When the list is full the oldest event is dropped.
void iphone_logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2);
// The player's opt-out: while disabled, iphone_logVantoEvent records nothing.
void iphone_disableVantoEvents(bool disable);
bool iphone_areVantoEventsDisabled();
// The events recorded so far (oldest first) and how many there are.
size_t iphone_getVantoEventCount();
bool iphone_getVantoEvent(size_t index, iPhoneUsageEvent* out);
void iphone_clearVantoEvents();

// Whether the screen may dim while idle; on at start. The setting may come
// before the host's video starts (the profile sets it as it is made): it is
// kept, and passed to SDL at once only while SDL's video is initialised
// (true lets the screen saver run, false keeps the screen lit).
void iphone_setDimSetting(bool dim);
bool iphone_getDimSetting();
// Passes the kept setting to SDL; the host calls it once its video has
// started. Does nothing while SDL's video is not initialised.
void iphone_applyDimSetting();
