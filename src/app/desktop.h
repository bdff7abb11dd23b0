#pragma once
// The desktop front end: an SDL2 window with an OpenGL context, the frame loop in real
// time at the scene's target frame rate, and the window's mouse, touch and keyboard
// fed to the engine's input. The renderer itself is linked in only by the desktop
// program, which installs it with setRendererFactory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/render/renderer.h"

namespace lifespan {

class Runtime;

struct DesktopOptions {
  int width = 540;   // window size in points; portrait like a phone
  int height = 960;
  // Saved as a PNG after the last frame; `frames` then says how many are drawn.
  std::filesystem::path screenshot;
  int64_t frames = -1;  // frames to run, or -1 until the window is closed
  // Above 0, every frame advances by this much and the loop runs as fast as it can
  // (reproducible pictures); otherwise frames advance in real time.
  float fixedDt = 0;
  // Prints the mean CPU cost of a frame and the time to the first frame at the end.
  bool frameStats = false;
  // Driver commands from this file, or "-" for standard input, answered on standard
  // output while the window runs. "frames" then waits for that many drawn frames that
  // ran a simulation step, and {"do":"screenshot","file":F} saves the next drawn
  // frame. The window closes when the script ends.
  std::string script;
  // A replay: each simulation step due (60 a second of real time) plays the next
  // recorded step, drawn as it goes; it returns false once the replay has ended (every
  // step played, or one differed), and the window closes. The window's mouse, touch
  // and keys do not reach the game then, nor does its size: the recorded one holds.
  std::function<bool()> replayStep;
  // Run once the window and its renderer are up, before anything else touches the
  // game (the start scene loads here, so its reading overlaps the window's opening);
  // an error text ends the run as failed.
  std::function<std::string()> beforeFirstFrame;
};

enum class DesktopEnd { Closed, NoDisplay, Failed };

// What the developer overlay shows of the last frame.
struct OverlayStats {
  int width = 0, height = 0;  // drawable pixels
  float frameSeconds = 0;     // real time of the last frame
  double stepMs = 0, collectMs = 0, submitMs = 0;
  uint64_t frameAllocations = 0;  // heap allocations of the last frame
  int64_t frames = 0;
};

// A developer overlay drawn over the game (the inspector). The desktop program
// installs one with setOverlayFactory; without one, nothing is drawn.
class DeveloperOverlay {
 public:
  virtual ~DeveloperOverlay() = default;
  // The window and its current GL context. False, with the reason, on failure; the
  // game then runs without the overlay.
  virtual bool init(void* sdlWindow, void* glContext, bool gles, std::string& error) = 0;
  // One SDL event; true when the open overlay took it and the game must not see it.
  virtual bool handleEvent(Runtime& rt, const void* sdlEvent) = 0;
  // Draws over the frame just rendered; returns at once while the overlay is closed.
  virtual void draw(Runtime& rt, const OverlayStats& stats) = 0;
};

using OverlayFactory = std::unique_ptr<DeveloperOverlay> (*)();
void setOverlayFactory(OverlayFactory factory);

using RendererFactory = std::unique_ptr<GameRenderer> (*)(bool gles);
void setRendererFactory(RendererFactory factory);

// Opens the window and runs the frame loop of `rt` until the window is closed or the
// frames asked for have run. NoDisplay, with the reason in `message`, when no window
// can be opened; no frame has run then. Failed, with the reason, for a renderer or
// screenshot failure.
DesktopEnd runDesktop(Runtime& rt, const DesktopOptions& options, std::string& message);

// The key name Input uses for an SDL key code, or "" for keys the game has no name for.
const char* keyName(int sdlKeycode);

}  // namespace lifespan
