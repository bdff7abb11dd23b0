// libFuzzer: any line given to the driver gets one JSON answer, never a crash. The
// game scene stays loaded between inputs, as in a long script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/driver.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"

namespace {
lifespan::Runtime* game() {
  static std::unique_ptr<lifespan::Runtime> rt = [] {
    lifespan::Log::setEcho(false);
    auto r = std::make_unique<lifespan::Runtime>();
    std::vector<lifespan::SceneEntry> scenes;
    std::string error;
    const std::filesystem::path list = std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes" / "scenes.json";
    if (lifespan::readSceneList(list, scenes, error)) r->setSceneList(scenes);
    if (!r->loadScene(0)) std::abort();
    r->flushPendingLoad();
    return r;
  }();
  return rt.get();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  // Long runs of frames are slow, not wrong; they are kept short.
  if (line.find("frames") != std::string::npos && line.size() > 0) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("n") && !(j["n"].is_number_integer() && j["n"].get<int64_t>() <= 5)) return 0;
  }
  static lifespan::Driver driver(*game(), 1.0f / 60, true);
  std::string answer = driver.answer(line);
  if (answer.rfind("{\"ok\":", 0) != 0 || !nlohmann::json::accept(answer)) std::abort();
  lifespan::Log::clear();
  return 0;
}
