// The player's sound switches act on the sound service: effects follow SoundFX and the
// music AmbiantSound, read afresh each time the service asks.
#include "platform/audio/audio.h"
#include "settings/user_config.h"

namespace lifespan {
namespace {

[[maybe_unused]] const bool g_gatesInstalled =
    (Audio::setEffectsGate(&UserConfig::SoundFX), Audio::setMusicGate(&UserConfig::AmbiantSound), true);

}  // namespace
}  // namespace lifespan
