#pragma once
// A table of moments of the game and the clips each must start, checked on a
// recording device.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/audio/audio_device.h"

namespace lifespan::testing {

struct HeardCase {
  const char* name;
  std::function<void()> act;
  std::vector<RecordingAudioDevice::Started> heard;
};

inline void expectHeard(RecordingAudioDevice& recorder, const std::vector<HeardCase>& cases) {
  for (const HeardCase& c : cases) {
    recorder.clear();
    c.act();
    EXPECT_EQ(recorder.startedClips(), c.heard) << c.name;
  }
}

}  // namespace lifespan::testing
