/*
 * Carries the runner along a spline, steers it from finger drags and ends the run on a wall or the
 * finish line. SetupSpline places the follower and holds it, StartGame releases it together with
 * the camera's follower, and Win or Lose stops both again. In between, update turns the frame's
 * drag into a sideways shift and a turn. The model selector may swap animatorPlayer when it shows
 * another model, so the animator is fetched from its reference at each use.
 */
#include "game/player_controlleur.h"

#include <algorithm>

#include "game/camera_controlleur.h"
#include "game/game_controlleur.h"
#include "game/model_selector.h"
#include "game/time_counter.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/fx/animator.h"
#include "platform/fx/feedback_player.h"
#include "platform/fx/particle_system.h"
#include "platform/input/input.h"
#include "platform/path/spline_follower.h"
#include "platform/path/spline_path.h"
#include "platform/physics/colliders.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"

namespace lifespan {

// ---- FingerFilter

Json FieldCodec<FingerFilter>::write(const FingerFilter& f) {
  return {{"ignoreStartedOverGui", f.ignoreStartedOverGui}, {"requiredFingerCount", f.requiredFingerCount}};
}

// Returns an empty string on success, otherwise a message for the caller. Members absent from the
// object keep the value they had.
std::string FieldCodec<FingerFilter>::read(const Json& j, FingerFilter& f, FieldContext&) {
  if (!j.is_object()) return "expected {\"ignoreStartedOverGui\": bool, \"requiredFingerCount\": int}";
  for (auto& [k, v] : j.items()) {
    // The count is checked as 64 bits before it is narrowed, so 5000000000 is refused instead of
    // wrapping into a valid-looking int.
    if (k == "ignoreStartedOverGui" && v.is_boolean()) f.ignoreStartedOverGui = v.get<bool>();
    else if (k == "requiredFingerCount" && v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 10)
      f.requiredFingerCount = v.get<int>();
    else return "member '" + k + "' is unknown or of the wrong type";
  }
  return {};
}

// ---- TouchControlleur

Vec2 TouchControlleur::GetDragInput() {
  // Reading the fingers changes nothing here, so MovePlayer and RotatePlayer can both ask in one
  // frame.
  const auto& fingers = runtime().system<Input>().fingers();
  int passing = 0;
  Vec2 sum{0, 0};
  for (const Finger& f : fingers) {
    if (Use.ignoreStartedOverGui && f.beganOverUi) continue;
    sum += f.scaledDelta;
    ++passing;
  }
  if (passing == 0) return {0, 0};
  // The count is of fingers left after the filter: with 2 required, one on the road and one begun
  // on a button give no drag.
  if (Use.requiredFingerCount > 0 && passing != Use.requiredFingerCount) return {0, 0};
  // Deltas are added, not averaged: two fingers moving 0.1 each steer by 0.2 before the
  // sensibility is applied.
  return sum * touchStrenghSensibility;
}

void TouchControlleur::bind(ClassBuilder<TouchControlleur>& b) {
  b.field("touchStrenghSensibility", &TouchControlleur::touchStrenghSensibility).field("Use", &TouchControlleur::Use);
}

// ---- Pickable, RagdollControlleur

void Pickable::TouchPickable() {
  if (FeedbackPlayer* fb = feedbacksPickable.get()) fb->PlayFeedbacks();
}

void Pickable::bind(ClassBuilder<Pickable>& b) {
  b.field("feedbacksPickable", &Pickable::feedbacksPickable).op("TouchPickable", &Pickable::TouchPickable);
}

// The two models take opposite states, so one replaces the other; a reference that is not set is
// skipped.
void RagdollControlleur::ToogleRagdool(bool state) {
  if (GameObject* a = animatedModel.get()) a->setActive(!state);
  if (GameObject* r = RagdollModel.get()) r->setActive(state);
}

void RagdollControlleur::AddForceToRagdool(Vec3 directionAndForce) {
  GameObject* r = RagdollModel.get();
  if (!r) return;
  // Each body gets the whole impulse, not a share of it. Bodies that are inactive or disabled are
  // passed over, so ToogleRagdool(true) has to come first for the push to show.
  for (Rigidbody* body : r->getComponentsInChildren<Rigidbody>())
    if (body->isActiveAndEnabled()) body->addForce(directionAndForce, ForceMode::Impulse);
}

void RagdollControlleur::bind(ClassBuilder<RagdollControlleur>& b) {
  b.field("animatedModel", &RagdollControlleur::animatedModel)
      .field("RagdollModel", &RagdollControlleur::RagdollModel)
      .op("ToogleRagdool", &RagdollControlleur::ToogleRagdool)
      .op("AddForceToRagdool", &RagdollControlleur::AddForceToRagdool);
}

// ---- PlayerControlleur

void PlayerControlleur::awake() {
  // Either may be missing on this object; the users of both references check before use.
  modelSelector = Ref<ModelSelector>(getComponent<ModelSelector>());
  rigidbodyPlayer = Ref<Rigidbody>(getComponent<Rigidbody>());
}

void PlayerControlleur::SetupSpline(SplinePath* splineToUse) {
  SplineFollower* follower = splineFollower.get();
  if (!follower) {
    Log::error("PlayerControlleur: splineFollower is not set");
    return;
  }
  follower->setSpline(Ref<SplinePath>(splineToUse));
  // The height set on the follower is kept here, because MovePlayer rewrites the whole offset each
  // frame and would otherwise pull the runner to height 0.
  offsetY = follower->motionOffset.y;
  follower->setFollow(true);
  follower->setPercent(startDistanceSline);
  // Following stays on until the end of this frame, then stops unless StartGame has run by then.
  startRoutine(StopFollowDelay());
}

Routine PlayerControlleur::StopFollowDelay() {
  co_await EndOfFrame{};
  // A press in the level's very first frame has already started the run; stopping
  // now would leave the runner standing through a session in play.
  if (!isMoving_) SetFollowPath(false);
}

// Runner and camera get the same start, state and speed, which keeps them moving together. The
// speed is copied here, so a later change to it reaches the followers only at the next call.
// isMoving_ is left to the callers.
void PlayerControlleur::SetFollowPath(bool state) {
  if (SplineFollower* f = splineFollower.get()) {
    f->setStartPosition(startDistanceSline);
    f->setFollow(state);
    f->followSpeed = speed;
  }
  if (SplineFollower* cam = CameraControlleur::Instance()->splineFollower.get()) {
    cam->setStartPosition(startDistanceSline);
    cam->setFollow(state);
    cam->followSpeed = speed;
  }
  if (Animator* a = animatorPlayer.get()) a->SetBool("Move", state);
}

void PlayerControlleur::StartGame() {
  SetFollowPath(true);
  isMoving_ = true;
}

// A controller wired to this runner wins; without one the scene's shared instance answers, created
// if need be.
Vec2 PlayerControlleur::dragInput() {
  TouchControlleur* touch = touchControlleur.get();
  return touch ? touch->GetDragInput() : TouchControlleur::Instance()->GetDragInput();
}

void PlayerControlleur::update() {
  // A stopped clock (a pause and its count-down) stops the steering too.
  if (runtime().time().timeScale <= 0) return;
  MovePlayer();
  RotatePlayer();
  EvolveInGameForUA();
}

void PlayerControlleur::MovePlayer() {
  Vec2 d = dragInput();
  // The drag adds up across frames and the sum itself is clamped, so pulling on past the edge
  // stores nothing to undo: at 0.8 with a limit of 1, a drag of 0.5 gives 1, and the way back
  // responds at once. maxOffset must not be negative, or the clamp bounds cross.
  offsetX_ = std::clamp(offsetX_ + d.x, -maxOffset, maxOffset);
  newOffset = {offsetX_, offsetY};
  if (SplineFollower* f = splineFollower.get())
    // A fixed blend per frame, as the steering was tuned; not frame-rate independent.
    f->motionOffset = f->motionOffset + (newOffset - f->motionOffset) * 0.5f;
}

void PlayerControlleur::RotatePlayer() {
  Vec2 d = dragInput();
  // Maps the drag to 0..1 with 0.5 as straight ahead. At strength 1 a drag of 0.25 gives 0.75, a
  // target of half maxRotation; no drag gives 0.5 and the runner eases back to 0.
  float t = std::clamp(0.5f + d.x * rotationStrengh, 0.0f, 1.0f);
  speedRotation_ = t;
  Vec3 target{0, maxRotation * (2 * t - 1), 0};
  if (SplineFollower* f = splineFollower.get())
    f->motionRotationOffset = f->motionRotationOffset + (target - f->motionRotationOffset) * 0.5f;
}

void PlayerControlleur::EvolveInGameForUA() {
  if (!runtime().system<Input>().keyDown("E")) return;
  if (ParticleSystem* fx = evolveFX.get()) fx->Play();
  // Growing comes first, since ShowModelInGame picks the model from the current age. At the soul
  // stage growing only deletes the stored keys, so the same model is shown again.
  if (ModelSelector* m = modelSelector.get()) {
    m->GrowUpHuman();
    m->ShowModelInGame();
  }
  // The newly shown model may bring another animator that has not been told whether the run is on.
  if (Animator* a = animatorPlayer.get()) a->SetBool("Move", isMoving_);
}

void PlayerControlleur::onCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject.get();
  if (!other) return;
  if (other->compareTag("Wall")) {
    Lose(collision);
  } else if (other->compareTag("Pickables")) {
    if (Pickable* p = other->getComponent<Pickable>()) p->TouchPickable();
  }
}

void PlayerControlleur::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("FinishLine")) return;
  Log::info("Win");
  Win();
}

void PlayerControlleur::Win() {
  isMoving_ = false;
  // The next age is saved but not shown: the model on screen stays until ShowModelInGame runs
  // again.
  if (isHumanGrowAtWin)
    if (ModelSelector* m = modelSelector.get()) m->GrowUpHuman();
  GameControlleur::Instance()->WinGame();
  if (Animator* a = animatorPlayer.get()) a->SetTrigger("Win");
  SetFollowPath(false);
  if (FeedbackPlayer* fb = finishLinePlayerFB.get()) fb->PlayFeedbacks();
  TimeCounter::StopTimer();
}

void PlayerControlleur::Lose(const Collision& collision) {
  isMoving_ = false;
  GameControlleur::Instance()->LoseGame();
  if (Animator* a = animatorPlayer.get()) a->SetTrigger("Lose");
  SetFollowPath(false);
  // Stopping the follower does not touch the body's own velocity, so what the impact left is
  // cleared here.
  if (Rigidbody* body = rigidbodyPlayer.get()) body->setVelocity({0, 0, 0});
  if (FeedbackPlayer* fb = obstaclesLoseFB.get()) {
    // The effect plays at the first contact point, or at the runner when the collision lists none.
    Vec3 at = collision.contacts.empty() ? transform().position() : collision.contacts.front().point;
    fb->PlayFeedbacks(at, 1.0f);
  }
  TimeCounter::StopTimer();
}

// newOffset has no getter, hence the lambda, which may read the private field because it is
// written inside a member.
void PlayerControlleur::bind(ClassBuilder<PlayerControlleur>& b) {
  b.field("touchControlleur", &PlayerControlleur::touchControlleur)
      .field("splineFollower", &PlayerControlleur::splineFollower)
      .field("animatorPlayer", &PlayerControlleur::animatorPlayer)
      .field("isHumanGrowAtWin", &PlayerControlleur::isHumanGrowAtWin)
      .field("speed", &PlayerControlleur::speed)
      .field("maxOffset", &PlayerControlleur::maxOffset)
      .field("maxRotation", &PlayerControlleur::maxRotation)
      .field("rotationStrengh", &PlayerControlleur::rotationStrengh)
      .field("startDistanceSline", &PlayerControlleur::startDistanceSline)
      .field("evolveFX", &PlayerControlleur::evolveFX)
      .field("obstaclesLoseFB", &PlayerControlleur::obstaclesLoseFB)
      .field("finishLinePlayerFB", &PlayerControlleur::finishLinePlayerFB)
      .property("offsetX", &PlayerControlleur::offsetX)
      .property("speedRotation", &PlayerControlleur::speedRotation)
      .property("isMoving", &PlayerControlleur::isMoving)
      .property("newOffset", [](const PlayerControlleur& p) { return p.newOffset; })
      .op("StartGame", &PlayerControlleur::StartGame)
      .op("SetFollowPath", &PlayerControlleur::SetFollowPath);
}

LIFESPAN_COMPONENT(TouchControlleur)
LIFESPAN_COMPONENT(Pickable)
LIFESPAN_COMPONENT(RagdollControlleur)
LIFESPAN_COMPONENT(PlayerControlleur)

}  // namespace lifespan
