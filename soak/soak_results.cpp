#include "soak/soak_results.h"

#include <cstdio>
#include <fstream>

namespace soak {

void writeTally(const std::string& path, const Tally& tally) {
  // Written under another name and renamed, so the parent never reads half.
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp);
    for (const auto& [key, value] : tally) out << key << ' ' << value << '\n';
  }
  std::rename(temp.c_str(), path.c_str());
}

bool addTally(const std::string& path, Tally& total) {
  std::ifstream in(path);
  if (!in) return false;
  std::string key;
  long value = 0;
  while (in >> key >> value) total[key] += value;
  return true;
}

}  // namespace soak
