/*
 * Builds WAV files byte by byte in memory and checks what the reader makes of them: floats for
 * each supported format, or an error text and an empty clip. The small helpers nest: `fmt`,
 * `extensible` and `samples16` make chunk bodies, `chunk` adds the header, and `riff` wraps the
 * chunks into a file. Helpers can also be told to lie about a size, which is how the malformed
 * files are made. An empty error string means success.
 */
#include "platform/audio/wav_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lifespan {
namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as WAV stores integers: 0x1234 becomes 34 12. Bits above the lower 16 are
// dropped, which `put32` prevents from mattering by passing one half at a time.
void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Copies exactly four characters, so shorter identifiers carry a trailing space, as in "fmt " and
// "AVI ".
void tag(Bytes& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

// `size` overrides only the number in the header, not the bytes written, so a chunk can claim more
// than it holds.
Bytes chunk(const char* id, const Bytes& body, std::optional<uint32_t> size = std::nullopt) {
  Bytes b;
  tag(b, id);
  put32(b, size.value_or(uint32_t(body.size())));
  b.insert(b.end(), body.begin(), body.end());
  // Chunks start on even offsets. The padding byte is not part of the stated size: a 3-byte body
  // says 3 but takes 4.
  if (body.size() & 1) b.push_back(0);
  return b;
}

// A negative `blockAlign` asks for the matching value, such as 2 * 16 / 8 = 4 for 16-bit stereo,
// which leaves 0 usable as a deliberate wrong value.
Bytes fmt(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
  Bytes b;
  put16(b, code);
  put16(b, channels);
  put32(b, rate);
  const uint16_t align = blockAlign >= 0 ? uint16_t(blockAlign) : uint16_t(channels * bits / 8);
  put32(b, rate * align);
  put16(b, align);
  put16(b, bits);
  return b;
}

// Code 0xFFFE says that the real format stands in the sub-format field. The 22 bytes announced are
// 2 + 4 + 2 + 14, which brings the whole body to 40 bytes.
Bytes extensible(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b = fmt(0xFFFE, channels, rate, bits);
  put16(b, 22);       // extension size
  put16(b, bits);     // valid bits
  put32(b, 0x3);      // speaker mask
  put16(b, subFormat);
  b.insert(b.end(), 14, 0);  // the rest of the sub-format identifier
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes body;
  tag(body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b;
  tag(b, "RIFF");
  // Counts the form name and the chunks but not this 8-byte header, so a file without chunks
  // states 4.
  put32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes samples16(std::initializer_list<int16_t> values) {
  Bytes b;
  for (int16_t v : values) put16(b, uint16_t(v));
  return b;
}

TEST(WavReader, DecodesEachSampleFormatToFloats) {
  Bytes floats;
  for (float v : {0.5f, -0.25f, 3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    // The float's bit pattern is copied into an integer so that it goes through the same
    // little-endian writer as everything else.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(floats, bits);
  }
  struct Case {
    const char* name;
    Bytes file;
    int rate;
    int channels;
    std::vector<float> samples;
  };
  // Integers are scaled by their full negative range: 16384 / 32768 = 0.5, and 8-bit 255 becomes
  // (255 - 128) / 128. The 24-bit bytes 00 00 40 read as 0x400000 of 0x800000, again 0.5. In the
  // last case the 3 data bytes hold one whole 16-bit frame, 0x4000, and a leftover byte.
  const Case cases[] = {
      {"16-bit mono", riff({chunk("fmt ", fmt(1, 1, 22050, 16)), chunk("data", samples16({0, 16384, -32768}))}),
       22050, 1, {0.0f, 0.5f, -1.0f}},
      {"8-bit is unsigned", riff({chunk("fmt ", fmt(1, 1, 8000, 8)), chunk("data", {128, 255, 0})}), 8000, 1,
       {0.0f, 127 / 128.0f, -1.0f}},
      {"24-bit", riff({chunk("fmt ", fmt(1, 1, 48000, 24)), chunk("data", {0x00, 0x00, 0x40, 0x00, 0x00, 0x80})}),
       48000, 1, {0.5f, -1.0f}},
      // Out-of-range and NaN floats are tamed rather than fed to the mix.
      {"float stereo", riff({chunk("fmt ", fmt(3, 2, 44100, 32)), chunk("data", floats)}), 44100, 2,
       {0.5f, -0.25f, 1.0f, 0.0f}},
      {"extensible PCM", riff({chunk("fmt ", extensible(1, 2, 48000, 16)), chunk("data", samples16({16384, -16384}))}),
       48000, 2, {0.5f, -0.5f}},
      // Unknown chunks are skipped with their padding; a partial last frame is dropped.
      {"odd chunk before the data", riff({chunk("fmt ", fmt(1, 1, 22050, 16)), chunk("LIST", {1, 2, 3}),
                                          chunk("data", {0x00, 0x40, 0x01})}),
       22050, 1, {0.5f}},
  };
  for (const Case& c : cases) {
    AudioClip clip;
    EXPECT_EQ(readWav(c.file, clip), "") << c.name;
    EXPECT_EQ(clip.sampleRate, c.rate) << c.name;
    EXPECT_EQ(clip.channels, c.channels) << c.name;
    // Stops the test on a wrong length, since the loop below indexes both vectors.
    ASSERT_EQ(clip.samples.size(), c.samples.size()) << c.name;
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_FLOAT_EQ(clip.samples[i], c.samples[i]) << c.name << " " << i;
  }
}

TEST(WavReader, RefusesBadInputWithAReasonAndAnEmptyClip) {
  const Bytes good = chunk("data", samples16({1, 2}));
  Bytes truncated = riff({chunk("fmt ", fmt(1, 1, 22050, 16)), good});
  // The data body has an even length and no padding, so the byte cut off belongs to a sample.
  truncated.resize(truncated.size() - 1);
  const Bytes hour(size_t(8000) * 121, 0);  // 121 s of 8-bit at 8 kHz
  struct Case {
    const char* name;
    Bytes file;
    std::string error;
  };
  // Cases with a bad format still carry good data, so the format alone is to blame. Some break two
  // rules and pin the order of the checks: 4-bit compressed and zero channels both give a block
  // size of 0, yet the format code and the channel count are reported. A size of 0xFFFFFFFF would
  // wrap if added to an offset in 32 bits.
  const Case cases[] = {
      {"empty", {}, "too short for a WAV file"},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF file"},
      {"not WAVE", riff({}, "AVI "), "not a WAVE file"},
      {"no format", riff({good}), "no format chunk"},
      {"no data", riff({chunk("fmt ", fmt(1, 1, 22050, 16))}), "no data chunk"},
      {"no samples", riff({chunk("fmt ", fmt(1, 1, 22050, 16)), chunk("data", {})}), "no samples"},
      {"short format", riff({chunk("fmt ", {1, 0, 1, 0}), good}), "the format chunk is too short"},
      {"short extensible", riff({chunk("fmt ", fmt(0xFFFE, 1, 22050, 16)), good}),
       "the extensible format chunk is too short"},
      {"compressed", riff({chunk("fmt ", fmt(2, 1, 22050, 4)), good}), "unsupported sample format 2 (PCM or float only)"},
      {"extensible compressed", riff({chunk("fmt ", extensible(2, 1, 22050, 16)), good}),
       "unsupported sample format 2 (PCM or float only)"},
      {"no channels", riff({chunk("fmt ", fmt(1, 0, 22050, 16)), good}), "unsupported channel count 0"},
      {"surround", riff({chunk("fmt ", fmt(1, 6, 22050, 16)), good}), "unsupported channel count 6"},
      {"rate 0", riff({chunk("fmt ", fmt(1, 1, 0, 16)), good}), "unsupported sample rate 0"},
      {"rate huge", riff({chunk("fmt ", fmt(1, 1, 0xFFFFFFFF, 16)), good}), "unsupported sample rate 4294967295"},
      {"12-bit", riff({chunk("fmt ", fmt(1, 1, 22050, 12)), good}), "unsupported sample size of 12 bits"},
      {"64-bit float", riff({chunk("fmt ", fmt(3, 1, 22050, 64)), good}), "unsupported sample size of 64 bits"},
      {"block size 0", riff({chunk("fmt ", fmt(1, 1, 22050, 16, 0)), good}),
       "the block size does not match the channels and sample size"},
      {"data past the end", truncated, "a chunk runs past the end of the file"},
      {"chunk size near 4 GiB", riff({chunk("fmt ", fmt(1, 1, 22050, 16)), chunk("data", {0, 0}, 0xFFFFFFFF)}),
       "a chunk runs past the end of the file"},
      {"too long", riff({chunk("fmt ", fmt(1, 1, 8000, 8)), chunk("data", hour)}), "longer than 120 s"},
  };
  for (const Case& c : cases) {
    AudioClip clip;
    // Leftover samples from an earlier use must be gone after a failure, so the clip does not
    // start out empty.
    clip.samples = {1, 2, 3};
    EXPECT_EQ(readWav(c.file, clip), c.error) << c.name;
    EXPECT_TRUE(clip.samples.empty()) << c.name;
    EXPECT_EQ(clip.frames(), 0u) << c.name;
  }
}

TEST(WavReader, AMissingFileIsAnErrorNamedAfterIt) {
  AudioClip clip;
  EXPECT_NE(readWavFile("/nonexistent/dir/ping.wav", clip).find("cannot read"), std::string::npos);
  // The name comes from the file name without folder and extension, and is set even though nothing
  // could be read.
  EXPECT_EQ(clip.name, "ping");
}

}  // namespace
}  // namespace lifespan
