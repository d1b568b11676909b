// The city view as the city sees it: the global g_vocity and the flag that
// makes its next update refresh the seasonal visuals. The view itself (a
// scene node with overlays, camera and picking) comes with the city-view
// issue, which registers the class with its scene-node parent.
#pragma once

class voCity {
public:
  enum e_View { VIEW_UNKNOWN = 0, VIEW_SURFACE = 1, VIEW_PLUMBING = 2 };

  voCity() : m_refreshSeason(false) {}

  // The next update calls _refreshSeasonVisuals().
  void RequestSeasonRefresh() { m_refreshSeason = true; }
  bool IsSeasonRefreshRequested() const { return m_refreshSeason; }
  void _refreshSeasonVisuals() { m_refreshSeason = false; }

private:
  bool m_refreshSeason;
};

// The city view; null while there is none.
extern voCity* g_vocity;
