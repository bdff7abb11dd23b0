#pragma once
// The headless driver: the game's automation interface. It reads one JSON command per
// line and answers each with one compact JSON line, {"ok":true,...} or
// {"ok":false,"error":"..."}. The README lists the commands.
//
// Answers hold no wall-clock values or addresses, so the same seed and script give
// byte-identical output.
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "app/save_notice.h"
#include "platform/core/ref.h"

namespace lifespan {

class Autopilot;
class PlayerControlleur;
class Runtime;

// The bot of "frames" with "autopilot": it steers the runner of the level on screen
// around the walls, as --autoplay does.
class DriverPilot {
 public:
  DriverPilot();
  ~DriverPilot();
  void steer(Runtime& rt);

 private:
  std::unique_ptr<Autopilot> pilot_;
  Ref<PlayerControlleur> runner_;
};

class Driver {
 public:
  // Drives `rt`, which must outlive the driver; "frames" steps it by `dt` seconds:
  // with `fixedStep`, each frame is `dt` of real time run on the runtime's fixed
  // simulation step (as the game runs); without, each frame is one engine frame of
  // `dt` (unit tests of timing).
  Driver(Runtime& rt, float dt, bool fixedStep = false);

  // The answer to one command line, without a newline. Never throws: a bad line, or
  // game code failing behind a field or operation, gives an error answer.
  std::string answer(std::string_view line);

  // Answers every non-empty line of `in` on `out`, flushing each answer, until the
  // input ends or a "quit" command has been answered.
  void run(std::istream& in, std::ostream& out);

  // The bot of "frames" with "autopilot", for a front end that plays those frames out.
  DriverPilot& pilot() { return pilot_; }

  // True once a "quit" command has been answered.
  bool quitRequested() const { return quit_; }

 private:
  // Tells stderr when progress stops (or starts again) being saved.
  void reportSaving();

  Runtime& rt_;
  SaveNotice notice_;
  DriverPilot pilot_;
  float dt_;
  bool fixedStep_;
  bool quit_ = false;
};

}  // namespace lifespan
