// Education buildings: schools, colleges, libraries and museums, budgeted
// buildings that raise the education quotient of the citizens of an age
// range. The residential layer files each in its system and reads what it
// serves; schools and colleges turn their funding into educators and an EQ
// effect, libraries and museums have fixed figures. Each shows its system's
// figures and grade in the query panel.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"

namespace Tarnwick {

class goEQBuilding : public goBuildingBudget {
  HX_CLASS(goEQBuilding)
public:
  class Data;
  // The education systems.
  enum e_System : uint32_t { kSchool = 0, kCollege = 1, kLibrary = 2, kMuseum = 3 };

  goEQBuilding() {}
  const Class* _getDataClass() const override;

  virtual uint32_t SystemMembership() const = 0;
  virtual uint32_t NumberOfSimsServed() const = 0;
  virtual uint32_t NumberOfEducators() const = 0;
  virtual uint8_t MinAgeServed() const = 0;
  virtual uint8_t MaxAgeServed() const = 0;
  virtual float EQEffect() const = 0;

  // Coverage in percent of a capacity for a population: 100 without
  // inhabitants, else at most 100.
  static uint32_t Coverage(uint32_t capacity, uint32_t population);
  // The budget against the upkeep, scaled by the coverage.
  static uint64_t Score(uint32_t monthlyBudget, uint32_t coverage, uint32_t upkeep);

protected:
  // Educators and EQ effect of a funding fraction (the shared curve).
  static void _fund(float fraction, uint32_t fullStaff, float optimalEQ, unsigned int& staff, float& eq);
  // The budget lines, then desks, students, the educators line and the grade.
  void _appendSystemLines(List<QueryInfo, 9>& lines, uint32_t desks, uint32_t students, const char* staffLabel,
                          const char* staffText, const char* staffName, uint32_t staff, uint32_t rating) const;
};

class goEQBuilding::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goSchool : public goEQBuilding {
  HX_CLASS(goSchool)
public:
  class Data;
  static constexpr uint32_t kOptimalDeskCount = 3000;
  static constexpr uint32_t kOptimalTeacherCount = 100;
  static constexpr uint8_t kMinAgeServed = 6;
  static constexpr uint8_t kMaxAgeServed = 18;
  static constexpr float kOptimalEQEffect = 0.105f;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 6;
  static constexpr float kMaxEfficiency = 1.2f;
  static constexpr float kMysticalE = 30.0f;

  goSchool();
  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  void _onFundingChanged(float fraction) override;

  uint32_t SystemMembership() const override { return kSchool; }
  uint32_t NumberOfSimsServed() const override { return kOptimalDeskCount; }
  uint32_t NumberOfEducators() const override { return m_teacherCount; }
  uint8_t MinAgeServed() const override { return kMinAgeServed; }
  uint8_t MaxAgeServed() const override { return kMaxAgeServed; }
  float EQEffect() const override { return m_eqEffect; }

  unsigned int m_teacherCount;  // "TeacherCount"
  float m_eqEffect;             // "EQEffect"
};

class goSchool::Data : public goEQBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goCollege : public goEQBuilding {
  HX_CLASS(goCollege)
public:
  class Data;
  static constexpr uint32_t kOptimalDeskCount = 7500;
  static constexpr uint32_t kOptimalProfCount = 150;
  static constexpr uint8_t kMinAgeServed = 19;
  static constexpr uint8_t kMaxAgeServed = 24;
  static constexpr float kOptimalEQEffect = 0.25f;
  static constexpr uint32_t kOptimalMonthlyUpkeep = 25;
  static constexpr float kMaxEfficiency = 1.2f;
  static constexpr float kMysticalE = 30.0f;

  goCollege();
  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  void _onFundingChanged(float fraction) override;

  uint32_t SystemMembership() const override { return kCollege; }
  uint32_t NumberOfSimsServed() const override { return kOptimalDeskCount; }
  uint32_t NumberOfEducators() const override { return m_profCount; }
  uint8_t MinAgeServed() const override { return kMinAgeServed; }
  uint8_t MaxAgeServed() const override { return kMaxAgeServed; }
  float EQEffect() const override { return m_eqEffect; }

  unsigned int m_profCount;  // "ProfCount"
  float m_eqEffect;          // "EQEffect"
};

class goCollege::Data : public goEQBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goMuseum : public goEQBuilding {
  HX_CLASS(goMuseum)
public:
  class Data;
  static constexpr uint32_t kPopServed = 83000;
  static constexpr uint8_t kMinAgeServed = 25;
  static constexpr uint8_t kMaxAgeServed = 100;
  static constexpr float kEQEffect = 0.07f;
  static constexpr uint32_t kMonthlyUpkeep = 15;

  goMuseum() { m_monthlyUpkeep = m_monthlyBudget = kMonthlyUpkeep; }
  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

  uint32_t SystemMembership() const override { return kMuseum; }
  uint32_t NumberOfSimsServed() const override { return kPopServed; }
  uint32_t NumberOfEducators() const override { return 0; }
  uint8_t MinAgeServed() const override { return kMinAgeServed; }
  uint8_t MaxAgeServed() const override { return kMaxAgeServed; }
  float EQEffect() const override { return kEQEffect; }

  // Attendance of a population P with a museum capacity C.
  static int64_t Attendance(uint32_t population, uint32_t capacity);
  static const char* Grade(uint64_t score);
  // Dinosaur bones from the world population and the year.
  static uint32_t Bones(uint32_t worldPopulation, uint32_t year);
};

class goMuseum::Data : public goEQBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

class goLibrary : public goEQBuilding {
  HX_CLASS(goLibrary)
public:
  class Data;
  static constexpr uint32_t kPopServed = 41000;
  static constexpr uint8_t kMinAgeServed = 25;
  static constexpr uint8_t kMaxAgeServed = 100;
  static constexpr float kEQEffect = 0.09f;
  static constexpr uint32_t kMonthlyUpkeep = 10;

  goLibrary() { m_monthlyUpkeep = m_monthlyBudget = kMonthlyUpkeep; }
  const Class* _getDataClass() const override;
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;

  uint32_t SystemMembership() const override { return kLibrary; }
  uint32_t NumberOfSimsServed() const override { return kPopServed; }
  uint32_t NumberOfEducators() const override { return 0; }
  uint8_t MinAgeServed() const override { return kMinAgeServed; }
  uint8_t MaxAgeServed() const override { return kMaxAgeServed; }
  float EQEffect() const override { return kEQEffect; }

  // Books of a library capacity L, workforce EQ Q, school rating R and year.
  static uint32_t Books(uint32_t capacity, uint8_t eq, uint32_t schoolRating, uint32_t year);
  // Books in circulation, at most the population.
  static int64_t Circulating(uint32_t books, uint8_t eq, uint32_t dayOfYear, uint32_t population);
  static const char* Grade(uint64_t score);
};

class goLibrary::Data : public goEQBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

}  // namespace Tarnwick
