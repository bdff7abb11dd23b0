/*
 * Checks and decodes WAV bytes into float samples. readWavFile() loads the whole file and hands it
 * to readWav(), which walks the chunks, remembers the format and the sample data, and converts
 * only once it has both, so their order in the file does not matter. readFormat() rejects what
 * sampleAt() has no case for, so the conversion needs no error path. Failures travel up as text,
 * and an empty string means success.
 */
#include "platform/audio/wav_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace lifespan {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Checked against the file's size before the buffer is allocated.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, as a top byte of 128 or more shifted by 24 would not fit
// a signed int. Building the value from bytes also works at any alignment and host byte order.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
bool tagIs(const uint8_t* p, const char* tag) {
  return p[0] == uint8_t(tag[0]) && p[1] == uint8_t(tag[1]) && p[2] == uint8_t(tag[2]) && p[3] == uint8_t(tag[3]);
}

struct Format {
  uint16_t code = 0;
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  int bits = 0;
};

std::string readFormat(std::span<const uint8_t> chunk, Format& f) {
  if (chunk.size() < 16) return "the format chunk is too short";
  const uint8_t* p = chunk.data();
  f.code = u16(p);
  f.channels = u16(p + 2);
  const uint32_t rate = u32(p + 4);
  f.blockAlign = u16(p + 12);
  f.bits = u16(p + 14);
  if (f.code == kFormatExtensible) {
    if (chunk.size() < 40) return "the extensible format chunk is too short";
    f.code = u16(p + 24);  // the first two bytes of the sub-format's identifier
  }
  if (f.code != kFormatPcm && f.code != kFormatFloat)
    return "unsupported sample format " + std::to_string(f.code) + " (PCM or float only)";
  if (f.channels != 1 && f.channels != 2) return "unsupported channel count " + std::to_string(f.channels);
  // Tested while still unsigned; a huge rate cast to int first could turn negative.
  if (rate < 8000 || rate > 192000) return "unsupported sample rate " + std::to_string(rate);
  f.sampleRate = int(rate);
  const bool bitsOk = f.code == kFormatFloat ? f.bits == 32 : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  if (!bitsOk) return "unsupported sample size of " + std::to_string(f.bits) + " bits";
  // Stereo at 16 bits must give 2 * 16 / 8 = 4. Passing this also means the block size is not
  // zero, which readWav() relies on when it divides by it.
  if (f.blockAlign != f.channels * f.bits / 8) return "the block size does not match the channels and sample size";
  return "";
}

float sampleAt(const uint8_t* p, const Format& f) {
  if (f.code == kFormatFloat) {
    const uint32_t bits = u32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);  // the web's library has no std::bit_cast
    // NaN, infinity or a wild value in a file must not reach the mix.
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
  }
  switch (f.bits) {
    // Eight-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0 and 255 becomes about
    // 0.992.
    case 8: return float(int(p[0]) - 128) / 128.0f;
    case 16: return float(int16_t(u16(p))) / 32768.0f;
    case 24: {
      // The three bytes go to the top of the word so that the shift back down copies the sign: FF
      // FF FF becomes FFFFFF00, then -1.
      const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return float(v) / 8388608.0f;
    }
    // Only 32-bit PCM gets here, as readFormat() lets no other size through.
    default: return float(double(int32_t(u32(p))) / 2147483648.0);
  }
}

}  // namespace

std::string readWav(std::span<const uint8_t> bytes, AudioClip& out) {
  // Cleared first and filled last, so an early return leaves no samples of an earlier decode
  // behind.
  out.sampleRate = 0;
  out.channels = 0;
  out.samples.clear();
  if (bytes.size() < 12) return "too short for a WAV file";
  if (!tagIs(bytes.data(), "RIFF")) return "not a RIFF file";
  if (!tagIs(bytes.data() + 8, "WAVE")) return "not a WAVE file";

  std::optional<Format> format;
  std::span<const uint8_t> data;
  bool haveData = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint8_t* head = bytes.data() + at;
    const uint64_t size = u32(head + 4);
    at += 8;
    // The loop condition keeps at within the file here, so the subtraction cannot wrap.
    if (size > bytes.size() - at) return "a chunk runs past the end of the file";
    std::span<const uint8_t> chunk = bytes.subspan(at, size_t(size));
    if (tagIs(head, "fmt ")) {
      Format f;
      if (std::string err = readFormat(chunk, f); !err.empty()) return err;
      format = f;
    } else if (tagIs(head, "data") && !haveData) {
      // The first data chunk counts and later ones are passed over, whereas a later format chunk
      // replaces an earlier one.
      data = chunk;
      haveData = true;
    }
    // A size of 5 moves on by 6. If the last chunk lacks its padding byte, at merely ends past the
    // file and the loop stops.
    at += size_t(size) + (size & 1);  // chunks are padded to an even size
  }
  if (!format) return "no format chunk";
  if (!haveData) return "no data chunk";

  const Format& f = *format;
  // Whole frames only: 10 bytes with a block size of 4 give 2 frames, and the last 2 bytes are
  // ignored.
  const size_t frames = data.size() / size_t(f.blockAlign);
  if (frames == 0) return "no samples";
  if (double(frames) / f.sampleRate > kMaxClipSeconds)
    return "longer than " + std::to_string(int(kMaxClipSeconds)) + " s";
  const size_t bytesPerSample = size_t(f.bits / 8);
  out.samples.resize(frames * size_t(f.channels));
  // Here i counts single samples, not frames, so stereo stays interleaved as in the file.
  for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = sampleAt(data.data() + i * bytesPerSample, f);
  out.sampleRate = f.sampleRate;
  out.channels = f.channels;
  return "";
}

std::string readWavFile(const std::filesystem::path& file, AudioClip& out) {
  out.name = file.stem().string();
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file, ec);
  if (ec) return "cannot read: " + ec.message();
  if (size > kMaxFileBytes) return "too large (" + std::to_string(size) + " bytes)";
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file passes this with a read of zero bytes; readWav() then reports it as too short.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return "cannot read the file";
  return readWav(bytes, out);
}

}  // namespace lifespan
