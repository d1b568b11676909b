// What the program's input scripts ask of the city on screen: a cell's
// screen point through the city view's camera, whether the view is idle
// (its picture current and nothing loading for it), which screen is up,
// the city's day, the tutorial step that runs, and a one-line report of its
// date, funds, population, buildings and network pieces.
#pragma once

#include <cstdint>
#include <string>

#include "math/Vec2f.h"

class gfxRenderer;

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
  uint32_t roads = 0, highways = 0, subways = 0;  // the transit layer's pieces
  int64_t taxes[3] = {0, 0, 0};  // the budget's year-to-date residential, commercial and industrial taxes
};

// The screen (world) point at the centre of a simulation cell, where the
// view's picking finds that cell unless something in front covers it;
// false without a view bound to a city and its terrain, or for a cell off
// the map.
bool CityCellPoint(const voCity* view, int x, int z, Vec2f& point);
// A live street vehicle of `kind` (as the street simulation names kinds)
// doing `state` (empty: anything) whose screen point, where the view draws
// it (at its altitude: a helicopter shows well above the cell it flies
// over), lies in `area` (x0, y0, x1, y1; null: anywhere); false without a
// view bound to a city.
bool CityVehicleSeen(const voCity* view, const std::string& kind, const std::string& state, const float* area);
// A fire burning in the city with no fire crew sent to it (no crew's
// marker within two cells of its cell) whose cell's screen point lies in
// `area` (x0, y0, x1, y1; null: anywhere), that point in (px, py); false
// without a view bound to a city or such a fire.
bool CityFireUnattended(const voCity* view, const float* area, float& px, float& py);
// The city's day: 1 on 1 January of its game's start year (1900 without a
// game), 0 before that or without a city.
uint32_t CityDay(const goCity* city);
// The kinds of the city's active disasters, newest first, each once and
// named as the disaster type's converter names it without its
// "kGZDISASTERID_" prefix ("Fire", "InsectPlague"), joined by commas; empty
// without a city, a disaster layer or an active disaster.
std::string CityActiveDisasters(const goCity* city);
// The view is bound to a city, unlocked, with no refresh asked for or
// pending, no render target below its window waiting to redraw and no
// background sprite loading.
bool CityViewIdle(voCity* view);
// The interface shows the window state `name` (the last part of its path,
// case ignored) on the topmost layer, settled: no navigation pending, its
// window loaded, shown to the end of its show effect and taking commands,
// and a list it fills from a loader thread (the saved cities, the starter
// cities, the scenarios) filled. False without an interface.
bool ScreenSettled(const char* name);
// The main context's renderer skips the next frame's drawing: the frame's
// game runs, its picture is not drawn. Nothing without an interface.
void SkipNextFrameDrawing();
// The main context's renderer; null without an interface.
gfxRenderer* GameRenderer();
// The pixels the main context's last frame filled on the screen, in
// screens of 480 x 320 (0 without an interface, and for a frame not drawn).
double ScreenFill();
// The name of the innermost current step of the game's tutorial or scenario
// script; empty without a game, a script or a current step.
std::string TutorialStepName();
// The city's figures (zero without a city).
CityFigures CityFiguresOf(goCity* city);
// "City: day D (YYYY-MM-DD), funds F, population P, zone buildings B,
// roads R, highways H, subways S, taxes R C I" (the taxes of the year to
// date, as the budget window shows them).
std::string CityReport(const CityFigures& figures);

}  // namespace Tarnwick
