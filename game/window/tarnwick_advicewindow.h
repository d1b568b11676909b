// The advice window and the two windows that lead to it: the advisor select
// window (which advisor) and the advisor topics window (which heading of the
// advisor's advice, help or ordinance pages). Their inputs and outputs are
// globals of the window state machine.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

namespace Tarnwick {

class AdviceWindow : public uiWindow {
  HX_CLASS(AdviceWindow)
public:
  AdviceWindow() {}
  // Shows the advice the globals name: a ready "Advice" text, the queued
  // message, or the advisor's default advice. 0 (logged) when a required
  // element or global is missing.
  e_evResult SetupAdvice(const StateEvent* ev);
};

class AdvisorSelectWindow : public uiWindow {
  HX_CLASS(AdvisorSelectWindow)
public:
  AdvisorSelectWindow() {}
  // Gives each advisor page the advisor's name and disables "...Petitioners"
  // while no petition waits. 1.
  e_evResult SetupAdvisors(const StateEvent* ev);
  // Hands the current page's "AdvisorId" on as a global; 0 without a page.
  e_evResult SelectAdvisor(const StateEvent* ev);
};

class AdvisorTopicsWindow : public uiWindow {
  HX_CLASS(AdvisorTopicsWindow)
public:
  AdvisorTopicsWindow() {}
  // The page open when a topic was last picked; kept for the whole run.
  static int nLastPageIndex;

  // Fills each page's list with the advisor's headings of its advice type and
  // reopens the page last used; 0 (logged) on a missing element or global.
  e_evResult SetupTopicLists(const StateEvent* ev);
  // Hands the chosen heading on as "AdviceType" and "MessageID"; 0 without one.
  e_evResult SelectTopic(const StateEvent* ev);
  // Forgets the page. 1.
  e_evResult CancelTopic(const StateEvent* ev);
};

}  // namespace Tarnwick
