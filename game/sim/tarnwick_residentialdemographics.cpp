// The residential layer's month step: the recreation cap, what the education
// buildings and hospitals deliver, each age's education, health and life
// expectancy, the service ratings, strikes, and each January ageing and
// births. Single precision throughout, in this order: the order is part of
// the result.
#include <cstdint>

#include "game/building/tarnwick_goeqbuilding.h"
#include "game/building/tarnwick_gohqbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/sim/tarnwick_gocommerciallayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

namespace {

// Keeps a model of the population by age, where each age has a share of the people, an education
// value, a health value and a life expectancy. EndOfMonth drives it. It has _monthServices spread
// what the buildings give over the ages by the shares of the month before, updates the ages from
// the oldest down, lets _monthStrikes start or end strikes, moves the cohorts up in January and
// has _normaliseShares bring the shares back to a total of 1. Its running sum has to follow each
// change to the shares, because _normaliseShares corrects by that sum and does not add the shares
// up itself.
constexpr float kNewbornPopPct = 0.0136f;
constexpr float kMinNewbornPopPct = 0.0076f;
constexpr float kMaxNewbornPopPct = 0.0196f;
constexpr float kAgeCohortDecay = 0.997f;
constexpr float kBabyTrendChangeProb = 0.2f;
constexpr float kEQDecay = 0.9809f;
constexpr float kHQDecay = 0.987f;
constexpr uint8_t kAgeOfRebellion = 15;
constexpr float kOptimalYearlyHQ = 1.44f;
constexpr float kOptimalYearlySchoolEQ = 1.26f;
constexpr float kOptimalYearlyCollegeEQ = 3.0f;
constexpr float kHospitalizationRate = 0.05f;
constexpr double kPollutionFactor = 9.99e-06;
constexpr float kMonthlyYouthCurfewOrdEffect = 0.001f;
constexpr float kMonthlyReadingOrdEffectChild = 0.02f;
constexpr float kMonthlyReadingOrdEffectAdult = 0.01f;
constexpr float kMonthlyJrSportsOrdEffect = 0.004f;
constexpr float kMonthlyCrossingGuardsOrdEffect = 0.02f;
constexpr float kMonthlyFreeClinicsOrdEffect = 0.05f;
constexpr float kMonthlyCPRTrainingOrdEffect = 0.02f;
constexpr float kMonthlySmokingBanOrdEffect = 0.02f;
constexpr int kAges = goResidentialLayer::kAges;

// Turns a month's gain into a rating of 0 to 4 against a twelfth of the yearly optimum. For health
// that twelfth is 0.12: a gain of 0.06 gives 2 - 0.4 = 1.6, cut to 1, and exactly 0.12 gives 3.6,
// cut to 3. A 4 therefore needs about a tenth more than the optimum.
int8_t rating(float gain, float optimalYearly) {
  int32_t r = int32_t((4.0f * gain) / (optimalYearly / 12.0f) - 0.4f);
  return int8_t(r < 0 ? 0 : r > 4 ? 4 : r);
}

}  // namespace

void goResidentialLayer::resetDemographics() {
  AgeStructureChanged();
  mBabyTrend = 0;
  // The division is done in integers, so the values are whole: age 1 gets 4, age 10 gets 42 and
  // age 20 gets 85.
  for (int a = 0; a <= 20; ++a) mEQ[a] = float((85 * a) / 20);
  for (int a = 21; a < kAges; ++a) mEQ[a] = mEQ[a - 1] * kEQDecay;
  mAgeStructure[0] = kNewbornPopPct;
  mLifeExpectancy[0] = 65.0f;
  // This is the life expectancy formula of EndOfMonth turned round: 65 years is 15 above the base
  // of 50, which gives a health value of about 80.1. The two have to stay inverse, or the first
  // month would make life expectancy jump.
  mHQ[0] = kOptimalYearlyHQ * 89.0f * 15.0f / 24.0f;
  for (int a = 1; a < kAges; ++a) mAgeStructure[a] = a <= 64 ? mAgeStructure[a - 1] * kAgeCohortDecay : 0.0f;
  for (int a = 1; a < kAges; ++a) {
    mLifeExpectancy[a] = mLifeExpectancy[a - 1] * 0.99696726f;
    const float hq = kOptimalYearlyHQ * 89.0f * (mLifeExpectancy[a] - 50.0f) / 24.0f;
    // The starting life expectancy falls below 50 from age 87 on, where the inverse formula goes
    // negative, so the health value is held at 0.
    mHQ[a] = hq < 0.0f ? 0.0f : hq;
  }
  float sum = 0.0f;
  for (int a = 0; a < kAges; ++a) sum += mAgeStructure[a];
  if (sum != 1.0f) {
    // The 65 populated ages add up to only about 0.80, so each gets about 0.003 more to bring the
    // total to 1.
    const float add = (1.0f - sum) / 65.0f;
    for (int a = 0; a <= 64; ++a) mAgeStructure[a] += add;
  }
}

// Returns in served the people the hospitals serve and in weighted the same people times each
// hospital's effect, so that weighted / served is the average effect per person served. For
// education it fills each record's places and delivered by age, which EndOfMonth reads afterwards.
void goResidentialLayer::_monthServices(float& served, float& weighted) {
  // Funding and upkeep.
  int32_t upkeep = 0;
  for (List<goBuildingBudget*>* l : {&m_fundedSchools, &m_fundedColleges, &m_fundedOtherEducation})
    for (goBuildingBudget* b : *l) {
      // The upkeep is read before the funding is set, so the sum reflects the building as it stood
      // before this month's setting.
      upkeep += (int32_t)b->GetMonthlyUpkeep();
      b->SetFundingPercentage(m_educationFunding);
    }
  m_educationUpkeep = upkeep;
  upkeep = 0;
  for (goBuildingBudget* b : m_fundedHospitals) {
    upkeep += (int32_t)b->GetMonthlyUpkeep();
    b->SetFundingPercentage(m_healthFunding);
  }
  m_healthUpkeep = upkeep;
  // Hospitals.
  served = weighted = 0.0f;
  mNumDoctors = 0;
  for (goHQBuilding* h : m_hospitals) {
    served += float(h->NumberOfSimsServed());
    weighted += float(h->NumberOfSimsServed()) * h->HQEffect();
    mNumDoctors += h->NumberOfDoctors();
  }
  // Education: what each class's buildings deliver to each age.
  mNumSchoolSlotsAvailable = mNumCollegeSlotsAvailable = mNumLibrarySlotsAvailable = mNumMuseumSlotsAvailable = 0;
  mNumSchoolTeachers = mNumCollegeProfessors = 0;
  for (EQRecord* r : m_eqRecords) {
    // The records outlive the month and the buildings add to them below, so last month's amounts
    // have to be cleared first.
    for (int a = 0; a < kAges; ++a) r->delivered[a] = 0.0f, r->places[a] = 0;
    for (goEQBuilding* b : r->buildings) {
      const uint32_t m = b->SystemMembership();
      const uint32_t servedHere = b->NumberOfSimsServed();
      if (m == 0) mNumSchoolTeachers += b->NumberOfEducators(), mNumSchoolSlotsAvailable += servedHere;
      else if (m == 1) mNumCollegeProfessors += b->NumberOfEducators(), mNumCollegeSlotsAvailable += servedHere;
      else if (m == 2) mNumLibrarySlotsAvailable += servedHere;
      else if (m == 3) mNumMuseumSlotsAvailable += servedHere;
      const int lo = b->MinAgeServed();
      const int hi = b->MaxAgeServed() > 89 ? 89 : b->MaxAgeServed();
      // A building with an empty age range has already been counted in the slots and staff above;
      // it just delivers nothing to an age.
      if (lo > hi) continue;
      float total = 0.0f;
      for (int a = lo; a <= hi; ++a) total += mAgeStructure[a];
      // Nobody lives in the age range, so there is no one to deliver to and the division below
      // would be by 0.
      if (!(total > 0.0f)) continue;
      // A striking system delivers a fifth, as striking police and fire do
      // (kEducationStrikeEfficiency is a percentage).
      const bool striking = (m == 0 && mbSchoolOnStrike) || (m == 1 && mbCollegeOnStrike);
      for (int a = lo; a <= hi; ++a) {
        // The places are split by the ages' shares and cut to whole numbers. With 100 served and
        // two ages holding 0.01 and 0.02, they get 33 and 66, and one place is lost.
        const int32_t n = int32_t(float(servedHere) * mAgeStructure[a] / total);
        r->places[a] += n;
        float add = b->EQEffect() * float(n);
        // Only the delivery shrinks in a strike. The places stay as they are, so the gain per
        // place falls with it.
        if (striking) add = add * float(kEducationStrikeEfficiency) / 100.0f;
        r->delivered[a] += add;
      }
    }
  }
}

// Brings the shares of ages 0..oldest to a total of 1. The caller must pass the current total of
// those shares as sum. With sum 0.98 and oldest 79, each of the 80 ages gets 0.00025.
void goResidentialLayer::_normaliseShares(float sum, int oldest) {
  if (sum < 1.0f) {
    const float add = (1.0f - sum) / float(oldest + 1);
    for (int a = 0; a <= oldest; ++a) mAgeStructure[a] += add;
  } else if (sum > 1.0f) {
    // The surplus is taken evenly from the ages 0..oldest; an age holding
    // no more than its part is emptied and the rest of its part is taken
    // from the others, so that no share falls below 0.
    bool gives[kAges];
    int n = oldest + 1;
    for (int a = 0; a <= oldest; ++a) gives[a] = true;
    float surplus = sum - 1.0f;
    // Each further pass has emptied at least one more age, so the loop ends. With shares 0.5, 0.6
    // and 0.01 the surplus is 0.11 and the part about 0.037: the third age is emptied, the surplus
    // drops to 0.10, and the next pass takes 0.05 from each of the other two, leaving 0.45 and
    // 0.55.
    for (bool emptied = true; emptied && n > 0;) {
      const float part = surplus / float(n);
      emptied = false;
      for (int a = 0; a <= oldest; ++a)
        if (gives[a] && mAgeStructure[a] <= part) {
          surplus -= mAgeStructure[a];
          mAgeStructure[a] = 0.0f;
          gives[a] = false;
          --n;
          emptied = true;
        }
      if (!emptied)
        for (int a = 0; a <= oldest; ++a)
          if (gives[a]) mAgeStructure[a] -= part;
    }
  }
  // The newborn share keeps its range after the spreading above; what the
  // bound takes or gives is shared by the older ages in proportion.
  const float n = mAgeStructure[0];
  const float bounded = n < kMinNewbornPopPct ? kMinNewbornPopPct : n > kMaxNewbornPopPct ? kMaxNewbornPopPct : n;
  if (bounded == n || oldest < 1) return;
  float rest = 0.0f;
  for (int a = 1; a <= oldest; ++a) rest += mAgeStructure[a] > 0.0f ? mAgeStructure[a] : 0.0f;
  if (!(rest > 0.0f)) return;
  // The older ages are scaled to fill exactly what the newborn share leaves. A newborn share of
  // 0.0236 is bounded to 0.0196, and an older total of 0.9764 is then multiplied by about 1.0041
  // to reach 0.9804.
  const float scale = (1.0f - bounded) / rest;
  mAgeStructure[0] = bounded;
  for (int a = 1; a <= oldest; ++a) mAgeStructure[a] = mAgeStructure[a] > 0.0f ? mAgeStructure[a] * scale : 0.0f;
}

// Moves the three strikes on by a month. A strike ends when it has outlasted its maximum, when
// funding is at 100 or more, or when no funded building is left. One that ends here cannot start
// again in the same call, since the draw is in the other branch.
void goResidentialLayer::_monthStrikes() {
  struct Strike {
    // References into the layer, so that changes made through the table reach its members.
    bool& on;
    uint32_t& months;
    uint32_t maxMonths;
    int8_t funding;
    bool anyFunded;
    int32_t chance;
    const char* continues;
  };
  Strike strikes[3] = {
      {mbHealthOnStrike, mMonthsSinceHealthStrikeBegan, kMaxHealthStrikeDuration, m_healthFunding,
       !m_fundedHospitals.isEmpty(), ChanceOfHealthStrike(), "Hospital strike continues.\f"},
      {mbSchoolOnStrike, mMonthsSinceSchoolStrikeBegan, kMaxEducationStrikeDuration, m_educationFunding,
       !m_fundedSchools.isEmpty(), ChanceOfSchoolStrike(), "School strike continues.\f"},
      {mbCollegeOnStrike, mMonthsSinceCollegeStrikeBegan, kMaxEducationStrikeDuration, m_educationFunding,
       !m_fundedColleges.isEmpty(), ChanceOfCollegeStrike(), "College strike continues.\f"},
  };
  for (Strike& s : strikes) {
    if (s.on) {
      ++s.months;
      if (s.months > s.maxMonths || s.funding >= 100 || !s.anyFunded)
        s.on = false;
      else
        TW_LOG_INFO("%s", s.continues);
    } else if (s.chance > 0 && uint32_t(s.chance) > RandomUint32Uniform(10000, Math::mtState)) {
      s.on = true;
      s.months = 0;
    }
  }
}

// The population is read once at the start, so the month's sums all work from the same count even
// as the shares change below.
void goResidentialLayer::EndOfMonth() {
  const uint32_t P = GetPopulation();
  auto on = [this](uint32_t id) { return m_ordinances && m_ordinances->QueryOrdinanceOn(id); };
  const bool youthCurfew = on(goOrdinanceLayer::kOrdinance_YouthCurfew);
  const bool reading = on(goOrdinanceLayer::kOrdinance_Reading);
  const bool jrSports = on(goOrdinanceLayer::kOrdinance_JrSports);
  const bool crossingGuards = on(goOrdinanceLayer::kOrdinance_CrossingGuards);
  const bool freeClinics = on(goOrdinanceLayer::kOrdinance_FreeClinics);
  const bool cprTraining = on(goOrdinanceLayer::kOrdinance_CPRTraining);
  const bool smokingBan = on(goOrdinanceLayer::kOrdinance_SmokingBan);

  // Recreation caps residential demand.
  if (m_funValve && m_resValve) {
    const int32_t d = m_funValve->GetTotalDemand(), s = m_funValve->GetTotalSupply();
    const uint8_t cap = DemandCapFromUse(d, s);
    m_resValve->SetDemandCap(cap);
    if (cap)
      TW_LOG_INFO("Residential valve cannot exceed %d%% of max due to lack of recreation.\f",
                                  (s <= 0 || s < d) ? 0 : 100 - cap);
  }
  // Without a city the date stays at January, so the yearly step below runs on each call.
  unsigned month = 1, day = 1, year = 1900;
  if (m_city) m_city->GetDate(month, day, year);

  float S = 0.0f, W = 0.0f;
  // This has to come before the age loop, which reads the records it fills and changes the shares
  // it splits by.
  _monthServices(S, W);

  // What the adults of 20 to 40 pass on to each child under 15 in a month, spread over 15 years of
  // 12 months. An adult value of 90 gives 0.5 a month, which adds up to 90 over the 180 months;
  // values above 120 count as 120.
  const float E = float(GetAgeCohortEQ(20, 40) < 120 ? GetAgeCohortEQ(20, 40) : 120) / float(kAgeOfRebellion * 12);
  // The two averages are added in 64 bits so that their sum cannot wrap.
  const uint32_t A =
      m_pollution ? uint32_t((uint64_t(m_pollution->mAverageAir) + uint64_t(m_pollution->mAverageWater)) / 2) : 0u;
  // With 10000 people and no pollution this is 10000 * 0.25 * 0.05 = 125 patients; a pollution
  // average of 5000 raises the rate to 0.09995 and the patients to 249.
  const uint32_t patients = uint32_t(float(P) * 0.25f * float(double(A) * kPollutionFactor + kHospitalizationRate));
  mNumOfSimsNeedingHospitalization = patients;
  mNumHospitalSlotsAvailable = uint32_t(S);
  float g;
  if (patients > 0) {
    // With more patients than places the effect is thinned over all the patients. With a weighted
    // sum of 60 and 100 places, 200 patients gain 0.3 each, while 50 patients gain the full
    // average of 0.6. The rating is taken before ordinances and strikes alter the gain.
    g = (float(patients) > S || S <= 0.0f) ? W / float(patients) : W / S;
    mHealthSystemRating = rating(g, kOptimalYearlyHQ);
  } else {
    // A tiny gain above 0 keeps the age loop on its growing branch, so health does not decay just
    // because nobody is ill.
    g = 0.00001f;
    mHealthSystemRating = 4;
  }
  if (P != 0) {
    if (crossingGuards) g += kMonthlyCrossingGuardsOrdEffect;
    if (freeClinics) g += kMonthlyFreeClinicsOrdEffect;
    if (cprTraining) g += kMonthlyCPRTrainingOrdEffect;
    if (smokingBan) g += kMonthlySmokingBanOrdEffect;
  }
  if (mbHealthOnStrike) g = g * float(kHealthStrikeEfficiency) / 100.0f;

  mNumOfSimsNeedingSchools = mNumOfSimsNeedingColleges = 0;
  float schoolGain = 0.0f, collegeGain = 0.0f, sum = 0.0f;
  int oldest = 0;
  bool foundOldest = false;
  // Going down from the last age makes the first populated one found the oldest.
  for (int a = kAges - 1; a >= 0; --a) {
    float share = mAgeStructure[a];
    if (share <= 0.0f) {
      mAgeStructure[a] = 0.0f;
      continue;
    }
    if (!foundOldest) oldest = a, foundOldest = true;
    // An age past its life expectancy, as last month left it, loses about 9% of its share each
    // month: 0.011 becomes 0.01.
    if (mLifeExpectancy[a] < float(a)) share = mAgeStructure[a] = share / 1.1f;
    float people = float(P) * share;
    // An age with less than one person is emptied. With no population this empties each age, and
    // outside January _normaliseShares then spreads the whole 1 evenly, about 0.0154 each when the
    // oldest is 64.
    if (people < 1.0f) share = mAgeStructure[a] = 0.0f, people = 0.0f;
    sum += share;
    float b = 0.0f;
    if (youthCurfew && a >= 1 && a <= 21) b += kMonthlyYouthCurfewOrdEffect;
    if (reading) b += (a >= 4 && a <= 16) ? kMonthlyReadingOrdEffectChild : kMonthlyReadingOrdEffectAdult;
    if (jrSports && a >= 8 && a <= 16) b += kMonthlyJrSportsOrdEffect;
    const float need = people * 0.25f;
    float e = 0.0f;
    for (const EQRecord* r : m_eqRecords)
      if (r->places[a] > 0) e += r->delivered[a] / (float(r->places[a]) > need ? float(r->places[a]) : need);
    mEQ[a] += e + b;
    if (a >= 6 && a <= 18) mNumOfSimsNeedingSchools += uint32_t(need), schoolGain += e;
    if (a >= 19 && a <= 24) mNumOfSimsNeedingColleges += uint32_t(need), collegeGain += e;
    if (a < kAgeOfRebellion) mEQ[a] += E;
    // Up to age 26 education has a floor that rises with age: 42.5 at 13 and 85 at 26.
    if (a <= 26 && mEQ[a] < 85.0f * float(a) / 26.0f) mEQ[a] = 85.0f * float(a) / 26.0f;
    if (mEQ[a] > kMostEQ) mEQ[a] = kMostEQ;
    if (g > 0.0f)
      mHQ[a] += g;
    else if (mHQ[a] > 0.0f)
      mHQ[a] = mHQ[a] * kHQDecay;
    // A health value of 0 gives 50 years and one of about 128 gives 74.
    const float le = mHQ[a] / kOptimalYearlyHQ * 24.0f / 89.0f + 50.0f;
    mLifeExpectancy[a] = le < kMostLifeExpectancy ? le : kMostLifeExpectancy;
  }
  // The school ages 6..18 are 13 and the college ages below are 6. An unpopulated age adds no gain
  // but still counts in the average.
  mSchoolSystemRating = rating(schoolGain / 13.0f, kOptimalYearlySchoolEQ);
  mCollegeSystemRating = rating(collegeGain / 6.0f, kOptimalYearlyCollegeEQ);

  // Strikes move on after the services are worked out, so one that starts now first cuts
  // deliveries next month.
  _monthStrikes();

  if (month == 1) {
    // The oldest cohort moves up a year, but never past the last age: the
    // share of the last age leaves the population and the sum. The ages
    // above the oldest populated one, the one it moves into included, start
    // with no education and no life expectancy.
    sum -= mAgeStructure[kAges - 1];
    // Runs downwards so that each age takes its younger neighbour's value before that is
    // overwritten; upwards, age 0 would be copied into them all.
    for (int a = kAges - 1; a >= 1; --a) {
      mAgeStructure[a] = mAgeStructure[a - 1];
      if (a > oldest) {
        mEQ[a] = 0.0f;
        mLifeExpectancy[a] = 0.0f;
      } else {
        mLifeExpectancy[a] = mLifeExpectancy[a - 1];
        mEQ[a] = a > 26 ? mEQ[a - 1] * kEQDecay : mEQ[a - 1];
      }
    }
    const float C = mBabyTrend == 0 ? 0.75f : mBabyTrend == 1 ? 0.25f : 0.5f;
    const float r = float(RandomDoubleUniform(Math::mtState));
    // After the move, age 1 holds last year's newborn share. The trend shifts the yearly change:
    // with C at 0.75 it lies between -0.00025 and +0.00075, so births tend to rise; 0.25 mirrors
    // that and 0.5 has no lean. Reaching a bound turns the trend back inwards.
    float newborn = mAgeStructure[1] / kAgeCohortDecay + (C - r) * 0.001f;
    if (newborn < kMinNewbornPopPct) {
      newborn = kMinNewbornPopPct;
      mBabyTrend = 0;
    } else if (newborn > kMaxNewbornPopPct) {
      newborn = kMaxNewbornPopPct;
      mBabyTrend = 1;
    } else if (float(RandomDoubleUniform(Math::mtState)) < kBabyTrendChangeProb) {
      // A rising or falling trend first goes level; a level one turns either way at even odds,
      // which takes one more random draw.
      if (mBabyTrend != 2)
        mBabyTrend = 2;
      else
        mBabyTrend = float(RandomDoubleUniform(Math::mtState)) < 0.5f ? 0 : 1;
    }
    mAgeStructure[0] = newborn;
    // The move above compares with the old value, so this waits until after it, yet has to come
    // before _normaliseShares so that the moved cohort is included.
    if (oldest < kAges - 1) ++oldest;
    mEQ[0] = 0.0f;
    mLifeExpectancy[0] = mLifeExpectancy[1];
    sum += newborn;
  }
  _normaliseShares(sum, oldest);
  // Comes after the last write to the shares and before the population and cohort averages are
  // read back for the histories.
  AgeStructureChanged();
  const uint32_t pop = GetPopulation();
  PushLayerHistory(m_popHistory, pop, month, year);
  PushLayerHistory(m_eqHistory, pop ? GetAgeCohortEQ(0, 89) : 0u, month, year);
  PushLayerHistory(m_leHistory, pop ? GetAgeCohortLE(0, 89) : 0u, month, year);
}

}  // namespace Tarnwick
