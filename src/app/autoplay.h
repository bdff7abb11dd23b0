#pragma once
// A bot that plays levels from the stored state by steering around the walls it sees
// ahead, as a player would: it presses to start, then drags each frame.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/core/ref.h"

namespace lifespan {

class Runtime;
class GameObject;

struct LevelOutcome {
  int level = 0;       // the stored level number played
  bool won = false;
  bool finished = false;  // false when the run neither won nor lost in time
  double seconds = 0;  // run time from the press
  std::string age;     // the human's stored age after the run
};

// Steers the runner of the level being played around the walls ahead, and to the keys
// it can reach without risk: call steer() before each frame of a run. Build it after the level's first frame.
class Autopilot {
 public:
  explicit Autopilot(Runtime& rt);
  void steer();
  // Fraction of the level's road already run, 0..1.
  double progress() const;
  // False when it was built before the level's road was set up: it knows no walls.
  bool knowsTheRoad() const { return knowsTheRoad_; }

 private:
  struct Obstacle {
    double distance;
    float left, right;
  };
  // A key pick-up along the road, fetched only when no wall stands before or near it.
  struct Pickup {
    double distance;
    float lateral;
    Ref<GameObject> object;
  };
  Runtime& rt_;
  std::vector<Obstacle> walls_;
  std::vector<Pickup> keys_;
  bool knowsTheRoad_ = false;
};

// Plays the level of the scene that is loaded in `rt` (its first frame not yet run)
// and leaves the run's end state in place. Without steering the runner runs straight.
LevelOutcome playLevel(Runtime& rt, float dt, bool steer = true);

// Closes the interstitial on screen, if any, as a player would: by its Close button
// once it can be pressed. True when an ad was on screen (one press, or a wait, this
// frame); the caller steps the frame.
bool dismissInterstitial(Runtime& rt);

// The human's stored age by name, or "none" once the soul has passed on.
std::string storedAge(Runtime& rt);

// Plays `levels` levels, reloading the scene after each, one line per level on `out`.
// Returns the number of levels lost.
int autoplay(Runtime& rt, int levels, float dt, std::ostream& out);

}  // namespace lifespan
