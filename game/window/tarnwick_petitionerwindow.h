// The petition windows: the list of queued petitions' headlines, and the
// dialog that shows one petition with its answer buttons (or Continue when it
// lacks an answer), then the response to the answer chosen.
#pragma once

#include "engine/ui/uiWindow.h"
#include "game/advisor/tarnwick_petitionerqueue.h"
#include "platform/state/State.h"

class ceSelected;
class uiButton;
class uiMultiValueText;

namespace Tarnwick {

struct TokenString;

class PetitionerSelectWindow : public uiWindow {
  HX_CLASS(PetitionerSelectWindow)
public:
  PetitionerSelectWindow() {}
  // Fills the first list with the queued petitions' headlines; 0 without a list.
  e_evResult SetupPetitionerList(const StateEvent* ev);
  // Stores the chosen row's petitioner id as "PetitionerID"; 0 without a row.
  e_evResult SelectPetitioner(const StateEvent* ev);
  // Read is enabled only while a petition row is chosen.
  e_evResult Update(const StateEvent* ev);
};

class PetitionerWindow : public uiWindow {
  HX_CLASS(PetitionerWindow)
public:
  PetitionerWindow() : m_petitionerId(0) {}

  // Shows the petition "PetitionerID" names in its question layout.
  e_evResult SetupPetitioner(const StateEvent* ev);
  // The answers: the response shows and the manager applies the answer.
  e_evResult Button1(const StateEvent* ev);
  e_evResult Button2(const StateEvent* ev);

  e_evResult _onAdvice(const ceSelected* ev);
  // One-answer petitions: reports answer 1.
  e_evResult _onContinue(const ceSelected* ev);
  e_evResult _onBack(const ceSelected* ev);

  void _setText(uiMultiValueText* text, const TokenString& token);
  void _setupResponse();

  uint32_t getPetitionerId() const { return m_petitionerId; }

private:
  e_evResult _answer(int button);

  uint32_t m_petitionerId;
  PetitionData m_data;
};

}  // namespace Tarnwick
