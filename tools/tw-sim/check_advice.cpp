// The advisors' data: every building record names a building class, and the
// texts the advisors show for their records, default advice, help and the
// advice of a new city exist in the city's string tables, as do the news
// lines every disaster and the public-safety advisor can post; the texts of
// the string tables ask only for values the game fills and say more than
// their headings.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "game/advisor/tarnwick_advicetokens.h"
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
#include "game/core/tarnwick_stringgroups.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/file/File.h"
#include "platform/strings/StrTable.h"
#include "tw_sim_checks.h"

using namespace Tarnwick;

namespace {

// Checks the advisors' and disasters' texts in two independent ways, handing each finding to
// report and carrying on. checkAdvisorData founds a headless city and asks whether the ids its
// advisors, records and disasters refer to exist as strings, with a string table of its own in the
// global g_strTable meanwhile. checkAdvisorTexts needs no city: it reads the .gvf tables of a
// folder as plain text, groups the entries by the numbers in their names, and compares messages
// with their headings and ticker lines through the id they share.
constexpr uint32_t kAdviceTitles = StringGroup::kAdviceTitle, kAdviceMessages = StringGroup::kAdviceMessage;
constexpr uint32_t kHelpTitles = StringGroup::kHelpTitle, kHelpPages = StringGroup::kHelpPage;
constexpr uint32_t kPetitionHeadings = StringGroup::kPetitionHeading, kPetitionMessages = StringGroup::kPetitionMessage;
// A sentence this many advice messages share is a stock phrase, not advice.
constexpr size_t kStockPhraseUses = 4;

std::string where(const goAdvisor* a, const char* what, uint32_t id) {
  return std::string(a->getClass()->getName()) + " " + what + " " + std::to_string(id);
}

// The id has to exist in both groups, usually a heading and its body; one finding covers either or
// both missing.
void needTexts(const goAdvisor* a, const char* what, uint32_t id, uint32_t g1, uint32_t g2,
               const CheckReport& report) {
  if (!StringExists(g1, id) || !StringExists(g2, id)) report("missing advisor text", where(a, what, id));
}

constexpr uint32_t kCityNews = StringGroup::kCityNews, kLayerNews = StringGroup::kDisasterNews;

// The range is half open: first 10 and count 3 test ids 10, 11 and 12, and a count of 0 passes.
void needNews(const char* who, uint32_t key, uint32_t first, uint32_t count, const CheckReport& report) {
  for (uint32_t id = first; id < first + count; ++id)
    if (!StringExists(key, id)) {
      char name[kStringNameSize];
      FormatStringName(name, key, id);
      report("missing news text", std::string(who) + " posts " + name);
    }
}

// Taking the array by reference lets N follow the length of a disaster's news table, so a stage
// added there is checked without a change here.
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
        // The weather disasters keep their line ids in the tunables of the managers in this city's
        // disaster layer, so they are found by walking its children, unlike the constant tables
        // above.
        const tWeatherTunables t = w->Tunables();
        // The first four stages are checked for three consecutive lines from their id, the fifth
        // for two.
        for (int stage = 0; stage < 5; ++stage)
          needNews(w->getClass()->getName(), kLayerNews, t.tickerIds[stage], stage < 4 ? 3 : 2, report);
      }
  // Each of these 14 types is asked for its line both on and off a building, 28 queries in all. A
  // new disaster type has to be added to this list to be checked.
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

// A record without a class is a finding too. Any class derived from goBuilding passes. The 0 given
// to where is only a filler, since these records are told apart by class name.
void needBuilding(const goAdvisor* a, const objNode* record, const Class* cls, const CheckReport& report) {
  if (!cls || !cls->isA(&goBuilding::s_typeInfo))
    report("advisor record", where(a, record->getClass()->getName(), 0) + " names " +
                                 (cls ? cls->getScopedName() : std::string("no class")) + ", not a building");
}

}  // namespace

void checkAdvisorData(const CheckReport& report) {
  StrTable texts;
  StrTable* previous = g_strTable;
  // The global table is swapped before the city is founded, and the inner block destroys sim
  // before the old pointer returns, so the city never outlives the table it ran with.
  g_strTable = &texts;
  {
    HeadlessCity sim;
    if (!sim.Create(64, kAfricanSwallow, 1)) {
      report("advisor data", std::string("the game data does not found a city: ") + sim.error());
    } else {
      goCity* city = sim.GetCity();
      checkDisasterNews(city, report);
      // Takes the advisor ids as consecutive, both ends included; an advisor numbered outside this
      // span would go unchecked.
      for (uint32_t id = kAdvisor_Budget; id <= kAdvisor_Utilities; ++id) {
        const goAdvisor* a = city->getAdvisor((e_AdvisorId)id);
        if (!a) continue;
        // An id of 0 means that there is no default advice, so it is not looked up.
        if (a->GetDefaultAdviceID()) needTexts(a, "default advice", a->GetDefaultAdviceID(), kAdviceTitles,
                                               kAdviceMessages, report);
        // A missing queue gives a null first record, which ends the loop before Next could be
        // called through the null pointer.
        for (const Advice* r = a->mAdviceQueue ? a->mAdviceQueue->First() : nullptr; r; r = a->mAdviceQueue->Next(r))
          needTexts(a, "advice", r->messageID, kAdviceTitles, kAdviceMessages, report);
        for (const Advice* r = a->mHelpQueue ? a->mHelpQueue->First() : nullptr; r; r = a->mHelpQueue->Next(r))
          needTexts(a, "help", r->messageID, kHelpTitles, kHelpPages, report);
        // All three record kinds must name a building class. Announcements take their text from
        // the advice groups and offers from the petition groups, where 0 means no text; a business
        // deal is checked for its class alone.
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
  // Reached also when no city could be founded. A return added above would leave the global
  // pointing at the destroyed local table.
  g_strTable = previous;
}

namespace {

using StringGroup::kAdviceTicker, StringGroup::kPetitionTicker, StringGroup::kPetitionThanks,
    StringGroup::kPetitionDisappointment, StringGroup::kPetitionAgreed, StringGroup::kPetitionRefused;

struct TableText {
  std::string file, name, text;
};
// The texts of a string table's groups: group -> id -> text.
using GroupTexts = std::map<uint32_t, std::map<uint32_t, const TableText*>>;

// Drops each backslash and keeps the character after it, so \" becomes a plain quote and \n
// becomes the letter n. A lone backslash at the end stays.
std::string unquote(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) out += s[i] == '\\' && i + 1 < s.size() ? s[++i] : s[i];
  return out;
}

// Works line by line, so an entry counts only when its name, text and semicolon stand on one line.
// A file that cannot be opened adds nothing.
void readTable(const std::string& path, const std::string& file, std::vector<TableText>& out) {
  // Inside the quotes the pattern takes either an ordinary character or a backslash with its
  // follower, so an escaped quote does not end the text.
  static const std::regex line("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*T\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)\\s*;");
  std::ifstream in(path);
  std::string text;
  std::smatch m;
  while (std::getline(in, text))
    if (std::regex_search(text, m, line)) out.push_back({file, m[1].str(), unquote(m[2].str())});
}

// Names come without their brackets and once each: "Pay <cost> by <date>, <cost>" gives cost and
// date.
std::set<std::string> tokensOf(const std::string& text) {
  static const std::regex token("<([^<>]*)>");
  std::set<std::string> names;
  for (std::sregex_iterator m(text.begin(), text.end(), token), end; m != end; ++m) names.insert((*m)[1].str());
  return names;
}

std::string lowered(std::string s) {
  // The character goes through unsigned char because std::tolower is undefined for negative
  // values, which bytes of non-ASCII text can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  while (!s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == ' ')) s.pop_back();
  return s;
}

// The sentences of a text, lowered, without their end marks.
std::vector<std::string> sentencesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // A mark ends a sentence only before a space or the end of the text, so "Save 1.5 tons. Now!"
  // gives "save 1.5 tons" and "now". The loop runs one step past the last character to take a
  // final sentence that has no mark.
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || ((text[i] == '.' || text[i] == '!' || text[i] == '?') &&
                             (i + 1 == text.size() || text[i + 1] == ' '))) {
      std::string s = lowered(text.substr(start, i - start));
      // For a blank piece the search returns npos and the erase empties the string, which the next
      // test then drops.
      s.erase(0, s.find_first_not_of(' '));
      if (!s.empty()) out.push_back(s);
      start = i + 1;
    }
  return out;
}

// Looks up with find rather than operator[], which would add empty groups; null means that either
// the group or the id is absent.
const TableText* textOf(const GroupTexts& groups, uint32_t group, uint32_t id) {
  auto g = groups.find(group);
  if (g == groups.end()) return nullptr;
  auto t = g->second.find(id);
  return t == g->second.end() ? nullptr : t->second;
}

}  // namespace

void checkAdvisorTexts(const char* folder, const CheckReport& report) {
  std::vector<TableText> texts;
  char (*list)[File::kMaxPath] = nullptr;
  const int count = File::scanDir((std::string(folder) + "/").c_str(), &list);
  for (int i = 0; i < count; ++i) {
    const std::string path = list[i];
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".gvf") == 0) readTable(path, file, texts);
  }
  // The paths were copied into strings and the files read by now, so the list can go.
  if (list) File::scanDirFree(list);
  // Sorting makes the order of the findings independent of the directory scan. It has to come
  // before groups is filled, because that map keeps pointers to these elements.
  std::sort(texts.begin(), texts.end(),
            [](const TableText& a, const TableText& b) { return a.file != b.file ? a.file < b.file : a.name < b.name; });

  GroupTexts groups;
  for (const TableText& t : texts) {
    for (const std::string& name : tokensOf(t.text))
      if (!IsAdviceToken(name.c_str()))
        report("unfilled token", t.file + ": " + t.name + " asks for <" + name + ">, which the game does not fill");
    // The two numbers are hexadecimal: String_00000012_0000000A is group 18, id 10. A name of
    // another shape still has its tokens checked but joins no group. If two entries share both
    // numbers, the later one in sorted order is kept.
    unsigned group = 0, id = 0;
    if (std::sscanf(t.name.c_str(), "String_%8X_%8X", &group, &id) == 2) groups[group][id] = &t;
  }
  // A ticker line shows the values of its advice or petition: it asks for
  // none its message does not carry.
  for (const auto& [ticker, message] : {std::pair{kAdviceTicker, kAdviceMessages},
                                        std::pair{kPetitionTicker, kPetitionMessages}}) {
    auto g = groups.find(ticker);
    if (g == groups.end()) continue;
    for (const auto& [id, line] : g->second) {
      const TableText* body = textOf(groups, message, id);
      // A ticker line without a message gets an empty set, so every value it asks for is reported,
      // with "(none)" as the message.
      const std::set<std::string> carried = body ? tokensOf(body->text) : std::set<std::string>{};
      for (const std::string& name : tokensOf(line->text))
        if (!carried.count(name))
          report("unfilled token", line->file + ": " + line->name + " asks for <" + name + ">, which its message " +
                                       (body ? body->name : std::string("(none)")) + " does not carry");
    }
  }
  // An advice, help page or petition, its ticker lines and the petitioner's
  // answers say more than its heading, and no sentence of them is a stock phrase many share.
  const struct {
    // table holds the texts to judge, headings the group whose entry of the same id is their
    // heading. ticker marks tables whose lines may open with a speaker and a colon, which is then
    // counted as a phrase of its own.
    uint32_t table, headings;
    bool ticker;
  } kSaying[] = {{kAdviceMessages, kAdviceTitles, false},
                 {kHelpPages, kHelpTitles, false},
                 {kAdviceTicker, kAdviceTitles, true},
                 {kPetitionMessages, kPetitionHeadings, false},
                 {kPetitionTicker, kPetitionHeadings, true},
                 {kPetitionThanks, kPetitionHeadings, false},
                 {kPetitionDisappointment, kPetitionHeadings, false},
                 {kPetitionAgreed, kPetitionHeadings, true},
                 {kPetitionRefused, kPetitionHeadings, true}};
  for (const auto& [table, headings, ticker] : kSaying) {
    auto g = groups.find(table);
    if (g == groups.end()) continue;
    // Made anew for each table, so phrases are counted within one table and never across two.
    std::map<std::string, std::vector<const TableText*>> shared;
    for (const auto& [id, body] : g->second) {
      const TableText* title = textOf(groups, headings, id);
      // Without a heading this stays empty and both heading comparisons below are off. repeats can
      // therefore be true only when title is not null, which the report after the loop relies on.
      const std::string heading = title ? lowered(title->text) : std::string();
      bool repeats = false;
      for (const std::string& s : sentencesOf(body->text)) {
        shared[s].push_back(body);
        // "Advisor: the city needs water." repeats "The city needs water".
        const size_t colon = s.find(": ");
        // In "advisor: the city needs water" the colon is at 7, so the part from 9 on is compared
        // with the heading.
        repeats |= !heading.empty() && (s == heading || (colon != std::string::npos && s.substr(colon + 2) == heading));
        // The key keeps its colon: "advisor: water is short" also counts for "advisor:", so a
        // speaker who opens enough lines is reported even if the rest of each line differs.
        if (colon != std::string::npos && ticker) shared[s.substr(0, colon + 1)].push_back(body);
        // "About police." is "About " and the heading: the words around it are stock.
        if (!heading.empty() && s != heading && s.size() > heading.size() &&
            s.compare(s.size() - heading.size(), heading.size(), heading) == 0)
          shared[s.substr(0, s.size() - heading.size()) + "(heading)"].push_back(body);
      }
      if (repeats)
        report("placeholder text", body->file + ": " + body->name + " repeats its heading \"" + title->text + "\"");
    }
    // The bodies were added in id order, so the front one, which the finding names, has the lowest
    // id among those saying the phrase.
    for (const auto& [sentence, bodies] : shared)
      if (bodies.size() >= kStockPhraseUses)
        report("placeholder text", bodies.front()->file + ": \"" + sentence + "\" is said by " +
                                       std::to_string(bodies.size()) + " texts, " + bodies.front()->name + " the first");
  }
}
