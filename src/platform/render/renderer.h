#pragma once
// The desktop renderer behind a small interface, so the window front end (which only
// needs SDL) does not depend on OpenGL and the headless program links neither.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lifespan {

class Runtime;

// CPU time of the last rendered frame, in milliseconds.
struct RenderTimings {
  double collect = 0;  // walking the scene and building the draw lists
  double submit = 0;   // issuing the draw calls (the driver's own CPU work included)
};

class GameRenderer {
 public:
  virtual ~GameRenderer() = default;
  // Creates the GL objects; the context must be current. False, with the reason, when
  // the context lacks what the renderer needs.
  virtual bool init(std::string& error) = 0;
  // Draws the scene and the screens of `rt` into the current framebuffer.
  virtual void render(Runtime& rt, int width, int height) = 0;
  // Saves the current framebuffer as a PNG. False, with the reason, on failure.
  virtual bool saveScreenshot(const std::filesystem::path& file, int width, int height, std::string& error) = 0;
  // Reads the current framebuffer as RGB rows, top row first, to be written later.
  virtual bool readPixels(int width, int height, std::vector<uint8_t>& rgb, std::string& error) = 0;
  // Writes what readPixels read as a PNG.
  virtual bool writePixels(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgb,
                           std::string& error) = 0;
  virtual const RenderTimings& timings() const = 0;
};

// The OpenGL 3.3 core renderer; `gles` selects the OpenGL ES 3.0 shader dialect.
std::unique_ptr<GameRenderer> createGlRenderer(bool gles);

}  // namespace lifespan
