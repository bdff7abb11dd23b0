#pragma once
// Reads RIFF/WAVE files: PCM of 8, 16, 24 or 32 bits and 32-bit float, mono or
// stereo, 8 to 192 kHz (the extensible header too). Bad input never crashes: the
// reader returns what is wrong and leaves the clip empty.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/audio/audio_clip.h"

namespace lifespan {

// Longest clip accepted, so a corrupt size cannot ask for gigabytes.
constexpr double kMaxClipSeconds = 120;

// Decodes bytes into out (its name is left alone). Returns "" or the reason it failed.
std::string readWav(std::span<const uint8_t> bytes, AudioClip& out);
// Reads and decodes a file; the clip is named after the file's stem.
std::string readWavFile(const std::filesystem::path& file, AudioClip& out);

}  // namespace lifespan
