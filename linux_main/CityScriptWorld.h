// The city game's answers to an input script's questions, for the game
// program and the programs that play its scripts the same way: the cells'
// picture points, the view's and the windows' state, the calendar, the city's
// figures and the view's position, the street vehicles and fires in the
// picture, and the time the sound device has played.
#pragma once

#include <string>

#include "audx_output_sdl.h"
#include "game/shell/tarnwick_cityprobe.h"
#include "game/view/tarnwick_vocity.h"
#include "platform/log/logServer.h"
#include "platform_linux/host/sdl/iPhoneInputScript.h"

class CityScriptWorld : public iPhoneScriptWorld {
public:
  bool cellPoint(int x, int z, float& px, float& py) override {
    Vec2f p;
    if (!Tarnwick::CityCellPoint(Tarnwick::g_vocity, x, z, p)) return false;
    px = p.x;
    py = p.y;
    return true;
  }
  bool idle() override { return Tarnwick::CityViewIdle(Tarnwick::g_vocity); }
  bool screen(const std::string& name) override { return Tarnwick::ScreenSettled(name.c_str()); }
  long day() override {
    return static_cast<long>(Tarnwick::CityDay(Tarnwick::g_vocity ? Tarnwick::g_vocity->getCity() : nullptr));
  }
  bool report() override {
    Tarnwick::goCity* city = Tarnwick::g_vocity ? Tarnwick::g_vocity->getCity() : nullptr;
    if (!city) return false;
    // The view's position after the city's figures, so that a script can
    // tell whether a drag moved the camera.
    const Vec3f at = Tarnwick::g_vocity->getPosition();
    logServer::s_logSpecial(logServer::LOG_INFORMATION, "%s, view %.2f %.2f\f",
                            Tarnwick::CityReport(Tarnwick::CityFiguresOf(city)).c_str(), double(at.x), double(at.y));
    return true;
  }
  std::string tutorialStep() override { return Tarnwick::TutorialStepName(); }
  bool vehicle(const std::string& kind, const std::string& state, const float* area) override {
    return Tarnwick::CityVehicleSeen(Tarnwick::g_vocity, kind, state, area);
  }
  bool fire(const float* area, float& px, float& py) override {
    return Tarnwick::CityFireUnattended(Tarnwick::g_vocity, area, px, py);
  }
  void skipDrawing() override { Tarnwick::SkipNextFrameDrawing(); }
  double soundSeconds() override {
    const int rate = AUDX::OutputSDL::playedRate();
    return rate > 0 ? double(AUDX::OutputSDL::playedFrames()) / rate : 0.0;
  }
};
