// Platform start and stop, sleeping, processor cores and named cursors.
#pragma once

// Processor core ids that thread starters name (no affinity is applied).
enum e_CoreId { CORE_ID_0 = 0, CORE_ID_1 = 1, CORE_ID_2 = 2, CORE_ID_3 = 3, CORE_ID_COUNT = 4 };

class Platform {
public:
  // The heap kept mapped (see the .cpp), device facts (with their report),
  // the clock, then the frame clock. True.
  static bool Initialize();
  static void Shutdown();
  // Large freed blocks stay with the process instead of going back to the
  // system (what the frames of the software renderer need; see the .cpp).
  static void KeepHeapMapped();
  // Gives the free pages of every heap back to the system at once (what a
  // load built and freed again), the settings above kept for later frames.
  static void ReturnFreedHeap();

  // Sleeps the whole milliseconds of seconds plus one (0.1 sleeps 101 ms);
  // negative or invalid durations sleep 1 ms.
  static void Sleep(float seconds);
  static void msSleep(unsigned long long milliseconds);
  static void usSleep(unsigned long long microseconds);

  // The core for an id: always 0.
  static int GetCoreFromId(e_CoreId id);

  // Selects the named cursor. A null or unknown name clears the current
  // cursor: true when there was none, false otherwise. A known name answers
  // true when already current, else SetCurrentCursor(its platform id).
  static bool SetCurrentCursor(const char* name);
  // Nothing to do on this platform: true.
  static bool SetCurrentCursor(int id);
  // Adds a cursor record to the table (false for a null or empty name, or a
  // name already present). The shipped table is empty.
  static bool AddCursor(const char* name, int platformId);
  // Name of the current cursor, null when none.
  static const char* GetCurrentCursor();
  // Empties the cursor table and clears the current cursor.
  static void ClearCursors();
};
