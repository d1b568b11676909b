// The numbers (price, pollution ...) of a building class's catalogue kind as
// the source tree's data gives them, for fixtures that write their own data
// file of the class (wherever the test runs): with them the fixture's
// building counts as the shipped kind does.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/TestEnv.h"

namespace twtest {

// The numbers' text ("Price = 200; Pollution = [...]; ...") of the first kind
// file under the source tree's data/game/buildings whose data class is
// dataClass ("Tarnwick::goSmallPark::Data", or the class itself,
// "Tarnwick::goSmallPark"); empty for a class no kind has.
inline std::string kindNumbers(std::string dataClass) {
  static const std::map<std::string, std::string> kinds = [] {
    std::map<std::string, std::string> out;
    const std::filesystem::path root = std::filesystem::path(fixturesDir()) / ".." / ".." / "data/game/buildings";
    std::map<std::string, std::string> sorted;  // file name order
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.path().extension() == ".gvf" && e.path().parent_path().filename() != "visuals") sorted[e.path().string()];
    for (const auto& [path, unused] : sorted) {
      std::ifstream in(path);
      std::string line, type, numbers;
      while (std::getline(in, line)) {
        if (type.empty() && line.rfind("Tarnwick::", 0) == 0) type = line.substr(0, line.find(' '));
        for (const char* key : {"Price", "Pollution", "LandValue", "Aura", "WaterUse", "Acres", "Crime", "TrafficType"})
          if (line.rfind(std::string("\t") + key + " = ", 0) == 0) numbers += (numbers.empty() ? "" : " ") + line.substr(1);
      }
      if (!type.empty() && !numbers.empty()) out.emplace(type, numbers);
    }
    return out;
  }();
  if (dataClass.size() < 6 || dataClass.compare(dataClass.size() - 6, 6, "::Data") != 0) dataClass += "::Data";
  const auto at = kinds.find(dataClass);
  return at == kinds.end() ? std::string() : at->second;
}

}  // namespace twtest
