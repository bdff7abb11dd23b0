// libFuzzer: any bytes as a scene file give a scene or a clean error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lifespan::Log::setEcho(false);
  {
    lifespan::Runtime rt;
    auto result = lifespan::loadSceneFromText(rt, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    if (result.ok) rt.step(1.0f / 60);  // the built scene must also run its first frame
  }
  lifespan::Log::clear();
  return 0;
}
