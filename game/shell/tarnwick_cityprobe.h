// What the program's input scripts ask of the city on screen: a cell's
// screen point through the city view's camera, whether the view is idle
// (its picture current and nothing loading for it), the city's day, and a
// one-line report of its date, funds, population and buildings, and the
// tutorial step that runs.
#pragma once

#include <cstdint>
#include <string>

#include "math/Vec2f.h"

namespace Tarnwick {

class goCity;
class voCity;

// The figures a report gives.
struct CityFigures {
  uint32_t day = 0;          // CityDay
  std::string date;          // YYYY-MM-DD
  int64_t funds = 0;         // the budget layer's total funds
  uint32_t population = 0;   // the residential layer's population
  uint32_t zoneBuildings = 0;  // zone buildings standing, any class and state
};

// The screen (world) point at the centre of a simulation cell, where the
// view's picking finds that cell unless something in front covers it;
// false without a view bound to a city and its terrain, or for a cell off
// the map.
bool CityCellPoint(const voCity* view, int x, int z, Vec2f& point);
// The city's day: 1 on 1 January of its game's start year (1900 without a
// game), 0 before that or without a city.
uint32_t CityDay(const goCity* city);
// The view is bound to a city, unlocked, with no refresh asked for or
// pending, no render target below its window waiting to redraw and no
// background sprite loading.
bool CityViewIdle(voCity* view);
// The name of the innermost current step of the game's tutorial or scenario
// script; empty without a game, a script or a current step.
std::string TutorialStepName();
// The city's figures (zero without a city).
CityFigures CityFiguresOf(goCity* city);
// "City: day D (YYYY-MM-DD), funds F, population P, zone buildings B".
std::string CityReport(const CityFigures& figures);

}  // namespace Tarnwick
