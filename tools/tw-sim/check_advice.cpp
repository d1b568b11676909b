// The advisors' data: every building record names a building class, and the
// texts the advisors show for their records, default advice, help and the
// advice of a new city exist in the city's string tables, as do the news
// lines every disaster and the public-safety advisor can post.
#include <cstdio>
#include <string>

#include "game/advisor/tarnwick_buildingrecord.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"
#include "game/advisor/tarnwick_goadvisorforpublicsafety.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"
#include "game/disaster/tarnwick_goweatherdisaster.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/strings/StrTable.h"
#include "tw_sim_checks.h"

using namespace Tarnwick;

namespace {

constexpr uint32_t kAdviceTitles = 0x825ADC5A, kAdviceMessages = 0x225ADC6B;
constexpr uint32_t kHelpTitles = 0x82B85965, kHelpPages = 0xE26EC3B8;
constexpr uint32_t kPetitionHeadings = 0xC26DD29B, kPetitionMessages = 0xC26DD2AB;

std::string where(const goAdvisor* a, const char* what, uint32_t id) {
  return std::string(a->getClass()->getName()) + " " + what + " " + std::to_string(id);
}

void needTexts(const goAdvisor* a, const char* what, uint32_t id, uint32_t g1, uint32_t g2,
               const CheckReport& report) {
  if (!StringExists(g1, id) || !StringExists(g2, id)) report("missing advisor text", where(a, what, id));
}

constexpr uint32_t kCityNews = goAdvisor::kNewsGroup, kLayerNews = goDisasterLayer::kNewsKey;

void needNews(const char* who, uint32_t key, uint32_t first, uint32_t count, const CheckReport& report) {
  for (uint32_t id = first; id < first + count; ++id)
    if (!StringExists(key, id)) {
      char name[32];
      std::snprintf(name, sizeof name, "String_%08X_%08X", key, id);
      report("missing news text", std::string(who) + " posts " + name);
    }
}

template <size_t N>
void needNews(const char* who, uint32_t key, const DisasterNewsStage (&stages)[N], const CheckReport& report) {
  for (const DisasterNewsStage& s : stages) needNews(who, key, s.first, s.count, report);
}

// The news lines of the disasters: their warnings, strikes and ends, and
// the line the public-safety advisor posts for each kind.
void checkDisasterNews(goCity* city, const CheckReport& report) {
  needNews("the earthquake", kCityNews, goEarthquakeDisasterInstance::kNews, report);
  needNews("the tornado", kCityNews, goTornadoDisasterInstance::kNews, report);
  needNews("the meteor shower", kLayerNews, goMeteorDisasterInstance::kNews, report);
  needNews("the toxic cloud", kLayerNews, goToxicCloudDisasterInstance::kNews, report);
  needNews("the saucers", kCityNews, goUFODisasterInstance::kNews, report);
  if (goDisasterLayer* layer = city->GetDisasterLayer())
    for (objNode* n = layer->getChildren(); n; n = n->getNext())
      if (const goWeatherDisasterManager* w = hxCast<goWeatherDisasterManager>(n)) {
        const tWeatherTunables t = w->Tunables();
        for (int stage = 0; stage < 5; ++stage)
          needNews(w->getClass()->getName(), kLayerNews, t.tickerIds[stage], stage < 4 ? 3 : 2, report);
      }
  for (const e_DisasterType type :
       {kGZDISASTERID_Fire, kGZDISASTERID_Tornado, kGZDISASTERID_Earthquake, kGZDISASTERID_UFO, kGZDISASTERID_Riot,
        kGZDISASTERID_ToxicCloud, kGZDISASTERID_Whirlpool, kGZDISASTERID_Locusts, kGZDISASTERID_SpaceDebris,
        kGZDISASTERID_Meteor, kGZDISASTERID_Blizzard, kGZDISASTERID_ElectricalStorm, kGZDISASTERID_HeatWave,
        kGZDISASTERID_InsectPlague})
    for (const bool onBuilding : {false, true}) {
      bool known = false;
      const goAdvisorForPublicSafety::tDisasterLine line = goAdvisorForPublicSafety::LineOf(type, onBuilding, known);
      needNews("the public-safety advisor", line.key, line.firstId, line.count, report);
    }
  needNews("the public-safety advisor", kCityNews, goAdvisorForPublicSafety::kFalseAlarmNews,
           goAdvisorForPublicSafety::kFalseAlarmNewsCount, report);
}

void needBuilding(const goAdvisor* a, const objNode* record, const Class* cls, const CheckReport& report) {
  if (!cls || !cls->isA(&goBuilding::s_typeInfo))
    report("advisor record", where(a, record->getClass()->getName(), 0) + " names " +
                                 (cls ? cls->getScopedName() : std::string("no class")) + ", not a building");
}

}  // namespace

void checkAdvisorData(const CheckReport& report) {
  StrTable texts;
  StrTable* previous = g_strTable;
  g_strTable = &texts;
  {
    HeadlessCity sim;
    if (!sim.Create(64, kAfricanSwallow, 1)) {
      report("advisor data", std::string("the game data does not found a city: ") + sim.error());
    } else {
      goCity* city = sim.GetCity();
      checkDisasterNews(city, report);
      for (uint32_t id = kAdvisor_Budget; id <= kAdvisor_Utilities; ++id) {
        const goAdvisor* a = city->getAdvisor((e_AdvisorId)id);
        if (!a) continue;
        if (a->GetDefaultAdviceID()) needTexts(a, "default advice", a->GetDefaultAdviceID(), kAdviceTitles,
                                               kAdviceMessages, report);
        for (const Advice* r = a->mAdviceQueue ? a->mAdviceQueue->First() : nullptr; r; r = a->mAdviceQueue->Next(r))
          needTexts(a, "advice", r->messageID, kAdviceTitles, kAdviceMessages, report);
        for (const Advice* r = a->mHelpQueue ? a->mHelpQueue->First() : nullptr; r; r = a->mHelpQueue->Next(r))
          needTexts(a, "help", r->messageID, kHelpTitles, kHelpPages, report);
        for (objNode* n = a->getChildren(); n; n = n->getNext()) {
          if (const YearBuildingRecord* y = hxCast<YearBuildingRecord>(n)) {
            needBuilding(a, n, y->mBuildingClass, report);
            if (y->mMessageID) needTexts(a, "announcement", y->mMessageID, kAdviceTitles, kAdviceMessages, report);
          } else if (const SpecialBuildingRecord* s = hxCast<SpecialBuildingRecord>(n)) {
            needBuilding(a, n, s->mBuildingClass, report);
            if (s->mMessageID)
              needTexts(a, "offer petition", s->mMessageID, kPetitionHeadings, kPetitionMessages, report);
          } else if (const BusinessDealRecord* d = hxCast<BusinessDealRecord>(n)) {
            needBuilding(a, n, d->mBuildingClass, report);
          }
        }
      }
    }
  }
  g_strTable = previous;
}
