#pragma once
// Pictures of the screen: the framebuffer read back and written as a PNG.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lifespan {

// Reads the current framebuffer (width x height) and writes it as an RGB PNG, top row
// first. False with the reason when reading or writing fails.
[[nodiscard]] bool saveFramebufferPng(const std::filesystem::path& file, int width, int height, std::string& error);

// Reads the current framebuffer into tightly packed RGB rows, top row first; cheap
// beside encoding, so a caller can read before presenting and write the file after.
[[nodiscard]] bool readFramebufferRgb(int width, int height, std::vector<uint8_t>& pixels, std::string& error);

// Writes tightly packed RGB rows, top row first.
bool writePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgb,
              std::string& error);

}  // namespace lifespan
