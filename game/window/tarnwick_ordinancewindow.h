// The ordinance window: one page per advisor listing that advisor's available
// ordinances with their monthly cost or income; enact, repeal or ask the
// advisor about the selected one. The buttons follow the selection.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

class ceSelected;
class uiButton;
class uiContainer;
class uiListItem;
class uiScrollGroup;

namespace Tarnwick {

class Ordinance;

class OrdinanceWindow : public uiWindow {
  HX_CLASS(OrdinanceWindow)
public:
  OrdinanceWindow()
      : m_enableButton(nullptr), m_disableButton(nullptr), m_advisorButton(nullptr), m_pages(nullptr) {}

  // Builds the pages; 0 (logged) when a required element is missing.
  e_evResult Init(const StateEvent* ev);

  e_evResult _onEnableSelected(const ceSelected* ev);
  e_evResult _onDisableSelected(const ceSelected* ev);
  // Opens the advice about the selected ordinance; 0 without one or without
  // a state machine.
  e_evResult _onAdvisorSelected(const ceSelected* ev);

  bool _keepUpdating() const override { return true; }
  // The enable and disable buttons follow the selection.
  bool _update(float seconds) override;

  // The selected item of the list on the page on screen, or null.
  uiListItem* _getCurrentSelection() const;
  static Ordinance* _ordinanceOf(const uiListItem* item);
  void _updateOrdinanceCost(uiListItem* item, const Ordinance* ordinance);

private:
  uiButton* m_enableButton;
  uiButton* m_disableButton;
  uiButton* m_advisorButton;
  uiScrollGroup* m_pages;
};

}  // namespace Tarnwick
