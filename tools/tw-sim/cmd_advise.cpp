// tw-sim advise: a new headless city runs a script of dated verbs (funds,
// taxes, ordinances, answers to petitions, reading advice, cheat texts) for
// a number of months; after each month it prints every advisor's queues
// (id, current, seen), the open petitions, the deal income and the ticker
// lines posted and withdrawn that month (key, id, uid).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "platform/strings/StrTable.h"
#include "tw_sim_args.h"
#include "tw_sim_script.h"

using namespace Tarnwick;

namespace {

typedef std::tuple<uint32_t, uint32_t, uint32_t> Post;  // key, id, uid

// Takes the lines standing in all ticker queues at this moment as one set. The queue number is not
// kept, so a line that moves from one queue to another counts as the same post when two snapshots
// are compared.
std::set<Post> tickerPosts() {
  std::set<Post> out;
  for (int t = 0; t < Ticker::kQueueCount; ++t)
    for (const Ticker::TickerMessage* m : Ticker::GetQueue(t)) out.insert({m->mKey, m->mId, m->mUid});
  return out;
}

// One script line. The arguments stay raw text until execute reads them, since each verb has its
// own form; the line number is kept for error messages.
struct Verb {
  unsigned month;
  std::string verb, args;
  int line;
};

// Splits the script into verbs without checking verb names or arguments; execute does that when
// the month comes. "3 tax res 9" gives month 3, verb "tax" and args "res 9".
bool parse(const std::string& script, std::vector<Verb>& out, std::string& error) {
  std::istringstream in(script);
  std::string text;
  int n = 0;
  while (std::getline(in, text)) {
    // Counted before blank lines and comments are skipped, so the number matches the line in the
    // script file.
    ++n;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    Verb v;
    v.line = n;
    if (!(words >> v.month >> v.verb)) {
      error = "line " + std::to_string(n) + ": expected 'MONTH VERB ARGS'";
      return false;
    }
    std::getline(words, v.args);
    // Only the one separating space goes; further spaces belong to the text, which matters for
    // cheat.
    if (!v.args.empty() && v.args[0] == ' ') v.args.erase(0, 1);
    out.push_back(v);
  }
  return true;
}

// Runs one verb; false with error for a bad one.
bool execute(HeadlessCity& sim, const Verb& v, std::string& log, std::string& error) {
  goCity* city = sim.GetCity();
  std::istringstream a(v.args);
  char buffer[160];
  if (v.verb == "funds") {
    long long funds = 0;
    // The comma expression stores the usage text in error and returns false; the other verbs fail
    // the same way.
    if (!(a >> funds) || !sim.GetGame()->SetFunds(funds)) return error = "funds N", false;
  } else if (v.verb == "tax") {
    std::string zone;
    int rate = -1;
    // The range is checked before the rate is narrowed to int8_t below, so the cast loses nothing.
    if (!(a >> zone >> rate) || rate < 0 || rate > 20 || !city->m_budgetLayer) return error = "tax res|com|ind RATE", false;
    int8_t* r = zone == "res" ? &city->m_budgetLayer->mResPropRate
                : zone == "com" ? &city->m_budgetLayer->mComPropRate
                : zone == "ind" ? &city->m_budgetLayer->mIndPropRate
                                : nullptr;
    if (!r) return error = "tax res|com|ind RATE", false;
    *r = (int8_t)rate;
  } else if (v.verb == "ordinance") {
    unsigned id = 0;
    std::string state;
    if (!(a >> id >> state) || !city->m_ordinanceLayer || !city->m_ordinanceLayer->SetOrdinance(id, state == "on"))
      return error = "ordinance ID on|off", false;
  } else if (v.verb == "answer") {
    unsigned id = 0, button = 0;
    if (!(a >> id >> button) || !city->m_petitionerManager) return error = "answer ID BUTTON", false;
    // A press without effect is logged and the run goes on; only unreadable arguments or a city
    // without a petitioner manager stop it.
    const bool took = city->m_petitionerManager->PetitionerButtonPressed(id, button);
    std::snprintf(buffer, sizeof buffer, "  answer %u %u: %s\n", id, button, took ? "effect" : "no effect");
    log += buffer;
  } else if (v.verb == "read") {
    unsigned advisor = 0, id = 0;
    goAdvisor* adv = (a >> advisor >> id) ? city->getAdvisor((e_AdvisorId)advisor) : nullptr;
    if (!adv) return error = "read ADVISOR ID", false;
    TokenString body;
    const bool found = adv->GetMessageFromID(kAdvice, id, body);
    std::snprintf(buffer, sizeof buffer, "  read %u %u: %s\n", advisor, id, found ? body.mToken : "not queued");
    log += buffer;
  } else if (v.verb == "cheat") {
    // Each byte widens to one 16-bit unit, so ASCII text passes unchanged.
    std::u16string text(v.args.begin(), v.args.end());
    sim.GetGame()->_processCheatCode(reinterpret_cast<const unsigned short*>(text.c_str()));
  } else {
    return error = "unknown verb '" + v.verb + "'", false;
  }
  return true;
}

// Appends the state at the end of a month to out. The caller takes the before snapshot ahead of
// the month's verbs, so ticker lines that a verb posts or withdraws are counted too.
void report(HeadlessCity& sim, unsigned month, const std::set<Post>& before, std::string& out) {
  goCity* city = sim.GetCity();
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "month %u\n", month);
  out += buffer;
  for (int i = kAdvisor_Budget; i <= (int)kAdvisor_Utilities; ++i) {
    const goAdvisor* adv = city->getAdvisor((e_AdvisorId)i);
    if (!adv) continue;
    for (e_AdviceType t : {kAdvice, kAdvice_Help, kAdvice_Ordinance}) {
      const AdviceQueue* q = adv->GetQueue(t);
      // An empty queue prints nothing, whereas an empty petition queue below still prints its bare
      // heading.
      if (!q || !q->First()) continue;
      std::snprintf(buffer, sizeof buffer, "  advisor %d %s:", i, q->getName());
      out += buffer;
      for (const Advice* r = q->First(); r; r = q->Next(r)) {
        // Message 12, current and already seen, prints as " 12cs".
        std::snprintf(buffer, sizeof buffer, " %u%s%s", r->messageID, r->isCurrent ? "c" : "", r->seen ? "s" : "");
        out += buffer;
      }
      out += "\n";
    }
  }
  if (const PetitionerQueue* q = city->m_petitionerManager ? city->m_petitionerManager->GetQueue() : nullptr) {
    out += "  petitions:";
    for (const Petitioner* p = q->First(); p; p = q->Next(p)) {
      std::snprintf(buffer, sizeof buffer, " %u%s%s", p->petitionerID, p->isCurrent ? "c" : "", p->seen ? "s" : "");
      out += buffer;
    }
    out += "\n";
  }
  if (const auto* budget = hxCast<goAdvisorForBudget>(city->getAdvisor(kAdvisor_Budget))) {
    std::snprintf(buffer, sizeof buffer, "  deal income %d\n", budget->GetTotalMonthlyBusinessDealIncome());
    out += buffer;
  }
  // Two set differences give the month's changes, sorted by key, id and uid rather than by time. A
  // line both posted and withdrawn within the month is in neither snapshot and is not shown.
  const std::set<Post> after = tickerPosts();
  for (const Post& p : after)
    if (!before.count(p)) {
      std::snprintf(buffer, sizeof buffer, "  ticker post %08X %u %u\n", std::get<0>(p), std::get<1>(p), std::get<2>(p));
      out += buffer;
    }
  for (const Post& p : before)
    if (!after.count(p)) {
      std::snprintf(buffer, sizeof buffer, "  ticker gone %08X %u %u\n", std::get<0>(p), std::get<1>(p), std::get<2>(p));
      out += buffer;
    }
}

}  // namespace

int cmdAdvise(int argc, char** argv) {
  long size = 64, months = 12, seed = 1, days = 0;
  const char* scriptFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    bool ok = true;
    if (!std::strcmp(argv[i], "--months")) {
      // The extra step skips the option's value; when the value is missing, nullptr is passed
      // instead.
      ok = twSimNumber(i + 1 < argc ? argv[i + 1] : nullptr, 0, 12000, months), ++i;
    } else if (!twSimScriptOption(argc, argv, i, size, days, seed, scriptFile, ok)) {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim advise [--size N] [--months N] [--seed S] [--script FILE]\n"
                           "  script lines 'MONTH VERB ARGS', run at the start of that month (0 first):\n"
                           "  funds N | tax res|com|ind RATE | ordinance ID on|off | answer ID BUTTON |\n"
                           "  read ADVISOR ID | cheat TEXT\n");
      return 2;
    }
  }
  std::string script, error;
  // The city loads its texts into this table; lines are posted only for texts it holds.
  StrTable texts;
  StrTable* previous = g_strTable;
  g_strTable = &texts;
  // Declared after texts and before sim, so on every return the city is destroyed first, while its
  // table is still installed, then the old table comes back, and only then does texts go.
  struct Restore {
    StrTable* table;
    ~Restore() { g_strTable = table; }
  } restore{previous};
  HeadlessCity sim;
  if (const int rc = twSimScriptCity("advise", scriptFile, size, seed, script, sim)) return rc;
  std::vector<Verb> verbs;
  if (!parse(script, verbs, error)) {
    std::fprintf(stderr, "tw-sim advise: %s\n", error.c_str());
    return 2;
  }
  std::string out;
  // Month 0 runs its verbs and reports without simulating a day, so --months 2 prints months 0, 1
  // and 2. Verbs dated later than the last month do not run.
  for (unsigned month = 0; month <= unsigned(months); ++month) {
    const std::set<Post> before = tickerPosts();
    std::string log;
    // Scanning the whole list each month keeps file order within a month and lets the script list
    // its months in any order.
    for (const Verb& v : verbs) {
      if (v.month != month) continue;
      if (!execute(sim, v, log, error)) {
        // The finished months are still printed before the error; the failing month's log is
        // dropped.
        std::fputs(out.c_str(), stdout);
        std::fprintf(stderr, "tw-sim advise: line %d: %s\n", v.line, error.c_str());
        return 2;
      }
    }
    if (month > 0) {
      // Steps day by day until the calendar month changes, so months of any length work and the
      // report falls on the first day of the new one.
      const unsigned start = sim.GetCity()->GetSimDate().Month();
      while (sim.GetCity()->GetSimDate().Month() == start)
        if (!sim.RunDays(1)) {
          std::fprintf(stderr, "tw-sim advise: %s\n", sim.error());
          return 1;
        }
    }
    // Verb results therefore stand above the "month N" heading that report writes.
    out += log;
    report(sim, month, before, out);
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}
