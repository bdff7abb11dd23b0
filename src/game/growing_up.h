#pragma once
// The success screen's moment of growing up: the words for the age the human will
// have at the next start, that age's model on a stand beside the runner, and the
// win's confetti.
#include <string>
#include <vector>

#include "game/human.h"
#include "platform/core/registry_fwd.h"
#include "platform/ui/text.h"

namespace lifespan {

class Camera;
class ModelSelector;
class ParticleSystem;
class RectTransform;

struct GrowingUpWords {
  std::string headline;  // empty: the human did not grow, the screen says only the win
  std::string detail;
  Ages shownAge = Ages::Baby;  // the model for the stand
};

// `before` is the stored age at the level's start, `after` the stored age now; -1
// means no human is stored, so the next start makes a new baby (the soul's end).
GrowingUpWords growingUpWords(int before, int after);

class GrowingUpScreen : public Component {
 public:
  Ref<ModelSelector> modelSelector;
  Ref<Text> headline;
  Ref<Text> detail;
  Ref<GameObject> stand;        // shown only when the human grew
  Ref<GameObject> standHolder;  // the next age's model is copied under it
  // The stand is a child of this camera, kept `standDepth` ahead of it with its base
  // at the bottom middle of `standSpot`, a screen element laid out with the words.
  Ref<Camera> camera;
  Ref<RectTransform> standSpot;
  float standDepth = 3.2f;
  std::vector<Ref<ParticleSystem>> confetti;

  // Called as the success screen shows: the growth is already stored by then.
  void Celebrate();
  int ageAtStart() const { return ageAtStart_; }

  static void bind(ClassBuilder<GrowingUpScreen>& b);

 protected:
  void awake() override;
  void lateUpdate() override;

 private:
  void placeStand();
  void showModel(Ages age);
  int storedAge();

  int ageAtStart_ = -1;
  Ref<GameObject> shownModel_;
};

}  // namespace lifespan
