// What the disasters share around their effects: warning lines in the news
// ticker, the device vibration, and the looping sounds they hand to the
// sound module while keeping a weak reference to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/city/tarnwick_gocity.h"
#include "platform/object/ClassRef.h"
#include "snd/sndHandle.h"

namespace Tarnwick {

typedef ClassPtr<snd::Handle> DisasterSound;

// The news lines of one stage of a disaster: count ids from first, one drawn
// at random when the stage comes.
struct DisasterNewsStage {
  int stage;
  uint32_t first;
  uint32_t count;
};
// The id a stage posts, drawn from its row of the table (0 for a stage
// without one).
template <size_t N>
uint32_t DrawDisasterNewsId(const DisasterNewsStage (&table)[N], int stage);

// Posts the ticker line "String_<key>_<id>" when the string table has it;
// its uid, or `none` when nothing was posted.
uint32_t PostDisasterTickerMessage(uint32_t key, uint32_t id, uint32_t none);
// Ends a posted line: out of its queue and off the strip; slot becomes `none`.
void RemoveDisasterTickerMessage(uint32_t& slot, uint32_t none);
// Vibrates the device once when the player's profile has "Vibrate" on.
void VibrateForDisaster();
// Starts the city's sound `id` looping at full volume and hands it to the
// sound module; `sound` keeps a weak reference (null: nothing plays).
void StartDisasterLoop(DisasterSound& sound, e_SoundId id);
// Sets the volume of a held sound (nothing without one).
void SetDisasterVolume(DisasterSound& sound, float volume, float fadeSeconds);
// Ends a held loop: volume 0 over the fade, loop off, reference let go
// (the module releases the handle when it is done).
void StopDisasterLoop(DisasterSound& sound, float fadeSeconds);

uint32_t DrawDisasterNewsIdFrom(const DisasterNewsStage* table, size_t count, int stage);

template <size_t N>
uint32_t DrawDisasterNewsId(const DisasterNewsStage (&table)[N], int stage) {
  return DrawDisasterNewsIdFrom(table, N, stage);
}

}  // namespace Tarnwick
