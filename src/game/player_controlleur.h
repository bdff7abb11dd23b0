#pragma once
// The runner: it follows the level's path by itself; the drag shifts it sideways and
// tilts it, both eased by halving the distance to the target each frame. Walls lose,
// pick-ups play their effect, the finish line wins.
#include "game/scene_singleton.h"
#include "platform/core/routine.h"

namespace lifespan {

class Animator;
class FeedbackPlayer;
class ModelSelector;
class ParticleSystem;
class Rigidbody;
class SplineFollower;
class SplinePath;

// Which fingers steer: by default not those that began on a screen control.
struct FingerFilter {
  bool ignoreStartedOverGui = true;
  // 0 takes any number of fingers; otherwise exactly this many must be down.
  int requiredFingerCount = 0;
};

template <>
struct FieldCodec<FingerFilter> {
  static const char* typeName() { return "finger filter"; }
  static Json write(const FingerFilter& f);
  static std::string read(const Json& j, FingerFilter& f, FieldContext&);
};

class TouchControlleur : public SceneSingleton<TouchControlleur> {
 public:
  float touchStrenghSensibility = 1;
  FingerFilter Use;

  // This frame's scaled drag of the fingers that pass the filter.
  Vec2 GetDragInput();

  static void bind(ClassBuilder<TouchControlleur>& b);
};

// A bonus on the road: touching it plays its effect and hides its model; the object
// and its collider stay, and nothing is paid.
class Pickable : public Component {
 public:
  Ref<FeedbackPlayer> feedbacksPickable;
  Ref<GameObject> modelPickable;  // optional: the look that goes once touched
  void TouchPickable();
  static void bind(ClassBuilder<Pickable>& b);
};

class RagdollControlleur : public Component {
 public:
  Ref<GameObject> animatedModel;
  Ref<GameObject> RagdollModel;
  void ToogleRagdool(bool state);
  void AddForceToRagdool(Vec3 directionAndForce);
  static void bind(ClassBuilder<RagdollControlleur>& b);
};

class PlayerControlleur : public Component {
 public:
  Ref<TouchControlleur> touchControlleur;
  Ref<SplineFollower> splineFollower;
  Ref<Animator> animatorPlayer;
  bool isHumanGrowAtWin = true;
  float speed = 1;
  float maxOffset = 1;
  float maxRotation = 1;
  float rotationStrengh = 1;
  double startDistanceSline = 0.5;
  Ref<ParticleSystem> evolveFX;
  Ref<FeedbackPlayer> obstaclesLoseFB;
  Ref<FeedbackPlayer> finishLinePlayerFB;

  void SetupSpline(SplinePath* splineToUse);
  void StartGame();
  void SetFollowPath(bool state);
  bool isMoving() const { return isMoving_; }
  float offsetX() const { return offsetX_; }
  float speedRotation() const { return speedRotation_; }

  void onCollisionEnter(const Collision& collision) override;
  void onTriggerEnter(Collider& other) override;

  static void bind(ClassBuilder<PlayerControlleur>& b);

 protected:
  void awake() override;
  void update() override;

 private:
  Routine StopFollowDelay();
  void MovePlayer();
  void RotatePlayer();
  void EvolveInGameForUA();
  void Win();
  void Lose(const Collision& collision);
  Vec2 dragInput();

  Ref<ModelSelector> modelSelector;
  Ref<Rigidbody> rigidbodyPlayer;
  float speedRotation_ = 0;
  Vec2 newOffset{0, 0};
  float offsetX_ = 0;
  float offsetY = 0;
  bool isMoving_ = false;
};

}  // namespace lifespan
