// Mutation smoke test: the scene fixture files, damaged in many seeded ways
// (numbers replaced by non-finite or out-of-range ones, bytes dropped or
// changed, lines doubled), loaded from memory, placed under a layer root,
// realized, updated, their world matrices built and synced, and destroyed.
// Nothing may crash or leak (the sanitizers watch) and no matrix may hold
// a non-finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SceneTestSupport.h"
#include "platform/log/logServer.h"
#include "platform/serial/gvObjSerial.h"
#include "support/TestEnv.h"

using namespace scenetest;

namespace {

namespace fs = std::filesystem;

class SceneMutation : public SceneFixture {};

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

std::string mutate(const std::string& text, Rng& rng) {
  static const char* const kNumbers[] = {"nan", "inf", "-inf", "1e39", "-1e39", "-1", "0", "1e-45", "99999999999"};
  std::string s = text;
  const int edits = 1 + static_cast<int>(rng.below(3));
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng.below(static_cast<uint32_t>(s.size()));
    switch (rng.below(4)) {
      case 0: {  // a number becomes another
        size_t p = s.find_first_of("0123456789", at);
        if (p == std::string::npos) p = s.find_first_of("0123456789");
        if (p == std::string::npos) break;
        while (p > 0 && (std::isdigit(static_cast<unsigned char>(s[p - 1])) || s[p - 1] == '.' || s[p - 1] == '-'))
          --p;
        size_t end = p;
        while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' || s[end] == '-'))
          ++end;
        s.replace(p, end - p, kNumbers[rng.below(sizeof kNumbers / sizeof *kNumbers)]);
        break;
      }
      case 1: s.erase(at, 1 + rng.below(24)); break;                                 // bytes dropped
      case 2: s[at] = static_cast<char>(" {};=[],.\"~-x0"[rng.below(14)]); break;  // a byte changed
      default: {                                                                     // a line doubled
        const size_t begin = s.rfind('\n', at);
        const size_t end = s.find('\n', at);
        const size_t b = begin == std::string::npos ? 0 : begin + 1;
        s.insert(b, s.substr(b, (end == std::string::npos ? s.size() : end + 1) - b));
        break;
      }
    }
  }
  return s;
}

bool finiteMatrices(objNode* node) {
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (auto* x = hxCast<enSceneXform>(c)) {
      for (float v : x->getWsXform().m)
        if (!std::isfinite(v)) return false;
      for (float v : x->getLsXform().m)
        if (!std::isfinite(v)) return false;
    }
    if (!finiteMatrices(c)) return false;
  }
  return true;
}

TEST_F(SceneMutation, DamagedFixturesNeverCrashOrReachAMatrixWithNaN) {
  gvObjSerial::install();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(twtest::fixturesDir() + "/scene"))
    if (e.path().extension() == ".gvf") files.push_back(e.path());
  ASSERT_FALSE(files.empty());
  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_NONE);  // the damage logs plenty
  Rng rng{20260u};
  int loaded = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int round = 0; round < 150; ++round) {
      std::string damaged = mutate(text, rng);
      LinkedList<objSerial*, 0> objects;
      objSerial::load(&objects, reinterpret_cast<unsigned char*>(damaged.data()),
                      static_cast<unsigned long>(damaged.size()));
      LayerRootNode* root = node<LayerRootNode>("root");
      objSerial* o = nullptr;
      while (objects.removeHead(&o)) {
        if (hxIsA<enScene>(o) && root->_addChild(static_cast<enScene*>(o), nullptr)) ++loaded;
        else o->destroy();
      }
      root->realize();
      for (int f = 0; f < 3; ++f) {
        root->update(DeltaTime(1.0f / 30.0f));
        root->updateWsXform();
        graph->sync();
      }
      EXPECT_TRUE(finiteMatrices(root)) << file << " round " << round << ":\n" << damaged;
      root->destroy();
      graph->sync();
    }
  }
  logServer::s_setLogLevel(level);
  EXPECT_GT(loaded, 0);  // some damage leaves a loadable file
}

}  // namespace
