/*
 * Turns scene JSON into feedback entries and back, plays a list of them on request, and runs the
 * position shakes they start. A play walks the list once: particles, haptics and sounds are handed
 * over at once, while a shake or punch goes on over later frames and extends the time the player
 * counts as playing. Shakes depend on a strict pairing in each frame: the old offset comes off at
 * the start, and the next one goes on after the late updates. Punches run as tweens that remember
 * the scale to return to.
 */
#include "platform/fx/feedback_player.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/audio/audio.h"
#include "platform/core/event_log.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/tween/tween.h"

namespace lifespan {

// ---- scene form of one feedback

namespace {

// The reader checks every key of an entry against this list, so a member added to the codec has to
// be added here too, or files that use it are refused. The spans view static arrays and stay valid
// after the return; a kind outside the enum gets an empty span.
std::span<const char* const> membersOf(FeedbackKind kind) {
  static constexpr const char* burst[] = {"kind", "target", "count", "fromPlayer"};
  static constexpr const char* shake[] = {"kind", "target", "amplitude", "duration", "frequency"};
  static constexpr const char* punch[] = {"kind", "target", "amount", "duration"};
  static constexpr const char* haptic[] = {"kind", "haptic"};
  static constexpr const char* sound[] = {"kind", "sound"};
  switch (kind) {
    case FeedbackKind::ParticleBurst: return burst;
    case FeedbackKind::CameraShake: return shake;
    case FeedbackKind::ScalePunch: return punch;
    case FeedbackKind::Haptic: return haptic;
    case FeedbackKind::Sound: return sound;
  }
  return {};
}

// Reads member `key` into v when present; `required` makes its absence an error and
// `check` validates the value read.
template <class T, class Check>
std::string member(const Json& j, const char* key, T& v, FieldContext& ctx, bool required, Check check,
                   const char* rule) {
  // An empty string means success throughout. An absent optional member leaves v as it was, so the
  // default from the struct stands. The value is read into v before the check, so after an error v
  // may hold the refused value.
  auto it = j.find(key);
  if (it == j.end()) return required ? std::string("needs \"") + key + "\"" : std::string();
  std::string err = FieldCodec<T>::read(*it, v, ctx);
  if (err.empty() && !check(v)) err = rule;
  return err.empty() ? err : std::string("\"") + key + "\": " + err;
}

const auto kAny = [](const auto&) { return true; };
const auto kNotNegative = [](const auto& v) { return v >= 0; };

}  // namespace

// Writes just the members that the kind owns, since the reader refuses foreign ones. The punch
// tween and its rest scale are playing state and stay out.
Json FieldCodec<Feedback>::write(const Feedback& f) {
  Json j = {{"kind", enumName(f.kind)}};
  switch (f.kind) {
    case FeedbackKind::ParticleBurst:
      j["target"] = FieldCodec<Ref<ParticleSystem>>::write(f.particles);
      j["count"] = f.count;
      // Left out when false, which is what the reader's absent member leaves in a fresh Feedback.
      if (f.fromPlayer) j["fromPlayer"] = true;
      break;
    case FeedbackKind::CameraShake:
      j["target"] = FieldCodec<Ref<GameObject>>::write(f.target);
      j["amplitude"] = f.amplitude;
      j["duration"] = f.duration;
      j["frequency"] = f.frequency;
      break;
    case FeedbackKind::ScalePunch:
      j["target"] = FieldCodec<Ref<GameObject>>::write(f.target);
      j["amount"] = f.amount;
      j["duration"] = f.duration;
      break;
    case FeedbackKind::Haptic: j["haptic"] = enumName(f.haptic); break;
    case FeedbackKind::Sound: j["sound"] = f.sound; break;
  }
  return j;
}

std::string FieldCodec<Feedback>::read(const Json& j, Feedback& f, FieldContext& ctx) {
  if (!j.is_object()) return "expected a feedback like {\"kind\": \"ParticleBurst\", \"target\": \"Path\"}";
  auto k = j.find("kind");
  if (k == j.end()) return "a feedback needs \"kind\"";
  if (std::string err = FieldCodec<FeedbackKind>::read(*k, f.kind, ctx); !err.empty()) return "\"kind\": " + err;
  // The trip from value to name and back refuses a number that no enum name covers, so the key
  // check and the switch below work on a known kind.
  if (!enumFromName<FeedbackKind>(enumName(f.kind))) return "\"kind\": unknown kind " + enumName(f.kind);
  const std::string kind = enumName(f.kind);
  for (auto& item : j.items()) {
    const std::string& key = item.key();
    const auto allowed = membersOf(f.kind);
    const std::string& name = key;  // named, since clang before 16 cannot capture a binding
    if (std::find_if(allowed.begin(), allowed.end(), [&](const char* m) { return name == m; }) == allowed.end())
      return "a " + kind + " feedback has no member \"" + key + "\"";
  }
  // A null target is accepted (it is what a destroyed one writes) and reported when
  // played; a missing one is a mistake in the file.
  std::string err;
  // Members are read in turn and the first error ends the chain, so one message is reported per
  // entry.
  switch (f.kind) {
    case FeedbackKind::ParticleBurst:
      err = member(j, "target", f.particles, ctx, true, kAny, "");
      if (err.empty()) err = member(j, "count", f.count, ctx, false, kNotNegative, "must not be negative");
      if (err.empty()) err = member(j, "fromPlayer", f.fromPlayer, ctx, false, kAny, "");
      break;
    case FeedbackKind::CameraShake:
      err = member(j, "target", f.target, ctx, true, kAny, "");
      if (err.empty()) err = member(j, "amplitude", f.amplitude, ctx, false, kNotNegative, "must not be negative");
      if (err.empty()) err = member(j, "duration", f.duration, ctx, false, kNotNegative, "must not be negative");
      // Zero is refused here although amplitude and duration may be zero: a shake needs a positive
      // rate to move between its waypoints.
      if (err.empty())
        err = member(j, "frequency", f.frequency, ctx, false, [](float v) { return v > 0; }, "must be above 0");
      break;
    case FeedbackKind::ScalePunch:
      err = member(j, "target", f.target, ctx, true, kAny, "");
      // The peak scale is 1 + amount at intensity 1, so -0.5 shrinks to half, while -1 would
      // flatten the object to nothing.
      if (err.empty())
        err = member(j, "amount", f.amount, ctx, false, [](float v) { return v > -1; }, "must be above -1");
      if (err.empty()) err = member(j, "duration", f.duration, ctx, false, kNotNegative, "must not be negative");
      break;
    case FeedbackKind::Haptic:
      err = member(j, "haptic", f.haptic, ctx, true, [](HapticKind h) { return enumFromName<HapticKind>(enumName(h)).has_value(); },
                   "unknown haptic kind");
      break;
    case FeedbackKind::Sound: err = member(j, "sound", f.sound, ctx, true, kAny, ""); break;
  }
  return err.empty() ? err : "a " + kind + " feedback " + err;
}

// ---- shaker

namespace {

// Takes every shake offset back before anything of the frame runs and puts it on
// again once everything has, so all game code, tweens and physics see and write the
// unshaken pose.
class Shakers final : public System {
 public:
  static constexpr int kOrder = 5;
  explicit Shakers(Runtime&) {}
  void add(PositionShaker& s) { list_.emplace_back(&s); }
  void remove(PositionShaker& s) {
    // Dead references are dropped along with s, so the list does not keep entries for destroyed
    // shakers.
    std::erase_if(list_, [&](const Ref<PositionShaker>& r) { return r.get() == &s || !r; });
  }
  void beginFrame() override {
    for (auto& r : list_)
      if (PositionShaker* s = r.get()) s->beginFrame();
  }
  void lateUpdate() override {
    for (auto& r : list_)
      if (PositionShaker* s = r.get()) s->endFrame();
  }

 private:
  std::vector<Ref<PositionShaker>> list_;
};

}  // namespace

void PositionShaker::onEnable() { runtime().system<Shakers>().add(*this); }

// The offset has to come off before the shaker leaves the list, because after that no beginFrame
// call would remove it and the object would stay displaced.
void PositionShaker::onDisable() {
  stop();
  if (Shakers* s = runtime().findSystem<Shakers>()) s->remove(*this);
}

void PositionShaker::removeOffset() {
  if (applied_ == Vec3(0.0f)) return;
  // Untouched since the offset went on: back to the exact position, so shaking
  // leaves no rounding behind. Moved by someone since: take the offset off theirs.
  Transform& t = transform();
  // For example, with an offset of 0.3 on x, an object set to 5.3 while shaken goes back to 5.0.
  t.setLocalPosition(t.localPosition() == shakenAt_ ? restAt_ : t.localPosition() - applied_);
  applied_ = Vec3(0.0f);
}

Vec3 PositionShaker::randomPoint() {
  Random& r = runtime().random();
  return {r.range(-1.0f, 1.0f), r.range(-1.0f, 1.0f), r.range(-1.0f, 1.0f)};
}

void PositionShaker::shake(float amplitude, float duration, float frequency) {
  // Written as negated comparisons so that NaN is refused as well. A refused call leaves a running
  // shake as it is.
  if (!(amplitude > 0) || !(duration > 0) || !(frequency > 0)) return;
  // Continue from the offset showing now, so a new shake does not jump.
  from_ = remaining_ > 0 ? glm::clamp(shown_ / amplitude, Vec3(-1.0f), Vec3(1.0f)) : Vec3(0.0f);
  // Waypoints are in units of the amplitude, from -1 to 1 per axis. An offset of 0.1 showing under
  // a new amplitude of 0.2 starts at 0.5; one of 0.3 would give 1.5 and is held at 1.
  to_ = randomPoint();
  amplitude_ = amplitude;
  duration_ = duration;
  frequency_ = frequency;
  remaining_ = duration;
  phase_ = 0;
}

void PositionShaker::stop() {
  // Only the offset is taken back, so a move that other code made during the shake is kept.
  removeOffset();
  remaining_ = 0;
  shown_ = Vec3(0.0f);
}

void PositionShaker::beginFrame() { removeOffset(); }

// Needs beginFrame to have run first: the local position read below is taken as the rest pose, and
// an offset still on it would become part of that pose.
void PositionShaker::endFrame() {
  if (remaining_ <= 0 || !isActiveAndEnabled()) return;
  const float dt = runtime().time().deltaTime;
  remaining_ -= dt;
  // Nothing has to be restored on the last frame, since the offset was already taken off when the
  // frame began.
  if (remaining_ <= 0) {
    remaining_ = 0;
    shown_ = Vec3(0.0f);
    return;
  }
  // At 20 changes per second and a frame of 0.02 s the phase grows by 0.4: 0.4, 0.8, then 1.2,
  // which picks a new waypoint and carries on from 0.2.
  phase_ += dt * frequency_;
  if (phase_ >= 1) {
    // One new waypoint per frame at most: a frequency above the frame rate cannot
    // show more, and a huge one must not spin here.
    phase_ = std::fmod(phase_, 1.0f);
    from_ = to_;
    to_ = randomPoint();
  }
  // Smoothstep: the speed is zero at both waypoints, so the change of direction has no kink. A
  // phase of 0.25 gives 0.156, and 0.5 gives 0.5.
  const float s = phase_ * phase_ * (3 - 2 * phase_);
  // Fades linearly to nothing; with 0.1 s left of 0.4 s the offset is a quarter of its full size.
  // The division is sound because shake() accepts only positive durations.
  const float fade = remaining_ / duration_;
  applied_ = (from_ + (to_ - from_) * s) * (amplitude_ * fade);
  shown_ = applied_;
  restAt_ = transform().localPosition();
  // Kept as the exact value written, because removeOffset compares against it to tell whether
  // anyone moved the object since.
  shakenAt_ = restAt_ + applied_;
  transform().setLocalPosition(shakenAt_);
}

void PositionShaker::bind(ClassBuilder<PositionShaker>& b) {
  b.property("shaking", &PositionShaker::shaking)
      .property("offset", &PositionShaker::offset)
      .op("Stop", &PositionShaker::stop);
}

LIFESPAN_COMPONENT(PositionShaker)

// ---- player

void FeedbackPlayer::PlayFeedbacks() { play(nullptr, 1); }

void FeedbackPlayer::PlayFeedbacks(const Vec3& position, float intensity) { play(&position, intensity); }

void FeedbackPlayer::play(const Vec3* position, float intensity) {
  if (!isActiveAndEnabled()) return;
  // Finiteness is tested first because std::clamp would let NaN through. Infinity also becomes 0,
  // not the maximum.
  intensity = std::isfinite(intensity) ? std::clamp(intensity, 0.0f, kMaxIntensity) : 0.0f;
  ++playCount_;
  lastPosition_ = position ? *position : transform().position();
  lastIntensity_ = intensity;

  const std::string from = "FeedbackPlayer '" + gameObject().path() + "'";
  float longest = 0;
  for (size_t i = 0; i < feedbacks.size(); ++i) {
    Feedback& f = feedbacks[i];
    // A missing object is logged and its entry skipped; the entries after it still play.
    auto missing = [&](const char* what) {
      Log::error(from + ": the " + what + " of feedback " + std::to_string(i) + " (" + enumName(f.kind) +
                 ") is missing");
    };
    switch (f.kind) {
      case FeedbackKind::ParticleBurst: {
        ParticleSystem* ps = f.particles.get();
        if (!ps) {
          missing("particle effect");
          break;
        }
        // Multiplied and limited as a double before rounding, so a large count times the intensity
        // cannot overflow the int. Halves round away from zero: 10 particles at 0.25 make 2.5, so
        // 3 are emitted.
        const int n = int(std::lround(std::min(double(f.count) * intensity, double(ParticleSystem::kParticleLimit))));
        // Play() does nothing if the effect is already playing, yet the burst is emitted either
        // way. The other two branches do not start the effect: their particles live out their
        // time, but its steady emission stays off.
        if (f.fromPlayer) {
          ps->Play();
          ps->Emit(n, lastPosition_);
        } else if (position) {
          ps->Emit(n, *position);
        } else {
          ps->Emit(n);
        }
        break;
      }
      case FeedbackKind::CameraShake: {
        GameObject* o = f.target.get();
        if (!o) {
          missing("target");
          break;
        }
        // The shaker is added on first use and then found again. Two shakes on one object share
        // it, so the later one replaces the earlier.
        PositionShaker* s = o->getComponent<PositionShaker>();
        if (!s) s = o->addComponent<PositionShaker>();
        s->shake(f.amplitude * intensity, f.duration, f.frequency);
        longest = std::max(longest, f.duration);
        break;
      }
      case FeedbackKind::ScalePunch:
        if (!f.target) {
          missing("target");
          break;
        }
        punch(f, intensity);
        longest = std::max(longest, f.duration);
        break;
      case FeedbackKind::Haptic:
        // The intensity has no effect on haptics.
        if (Haptics::allowed()) runtime().system<Haptics>().play(f.haptic);
        break;
      case FeedbackKind::Sound:
        EventLog::record({{"service", "sound"}, {"sound", f.sound}, {"volume", intensity}});
        runtime().system<Audio>().play(f.sound, intensity);
        break;
    }
  }
  // Only ever moves later, so a short play during a long one does not cut it off: 10.4 stays when
  // a play at 10.1 lasts 0.1 s. A play without shake or punch adds no time.
  playingUntil_ = std::max(playingUntil_, runtime().time().time + double(longest));
}

void FeedbackPlayer::punch(Feedback& f, float intensity) {
  // A punch replayed mid-way starts again from the rest scale, so quick repeats
  // cannot ratchet the object bigger.
  stopPunch(f);
  GameObject& o = *f.target.get();
  f.punchRestScale = o.transform().localScale();
  if (!(f.duration > 0)) return;
  const Vec3 rest = f.punchRestScale;
  const float amount = f.amount * intensity;
  Ref<GameObject> ref(&o);
  // The callbacks hold copies and a Ref, nothing that points into the feedback, so they do not
  // depend on where the list keeps it. The sine rises from 0 to its peak halfway and falls back:
  // amount 0.2 at intensity 2 reaches 1.4 times the rest scale.
  f.punchTween = tweens()
                     .value(o, 0.0f, 1.0f, f.duration)
                     .ease(Ease::Linear)
                     .onUpdate([ref, rest, amount](float t) {
                       if (GameObject* g = ref.get()) g->transform().setLocalScale(rest * (1 + amount * std::sin(kPi * t)));
                     })
                     .onComplete([ref, rest] {
                       // Sets the rest scale exactly, since sin(kPi) in floats is not quite zero.
                       if (GameObject* g = ref.get()) g->transform().setLocalScale(rest);
                     })
                     .id();
}

void FeedbackPlayer::stopPunch(Feedback& f) {
  // The scale is put back only while the tween still runs. After a finished punch the object may
  // have been given another scale, which must not be overwritten.
  if (f.punchTween > 0 && tweens().isTweening(f.punchTween)) {
    tweens().cancel(f.punchTween);
    if (GameObject* o = f.target.get()) o->transform().setLocalScale(f.punchRestScale);
  }
  f.punchTween = -1;
}

void FeedbackPlayer::StopFeedbacks() {
  for (Feedback& f : feedbacks) {
    switch (f.kind) {
      case FeedbackKind::ParticleBurst:
        if (ParticleSystem* ps = f.particles.get()) ps->Stop();
        break;
      case FeedbackKind::CameraShake:
        if (GameObject* o = f.target.get())
          if (PositionShaker* s = o->getComponent<PositionShaker>()) s->stop();
        break;
      case FeedbackKind::ScalePunch: stopPunch(f); break;
      case FeedbackKind::Haptic:
      case FeedbackKind::Sound: break;
    }
  }
  playingUntil_ = -1;
}

bool FeedbackPlayer::isPlaying() const { return runtime().time().time < playingUntil_; }

void FeedbackPlayer::bind(ClassBuilder<FeedbackPlayer>& b) {
  using F = FeedbackPlayer;
  // PlayFeedbacks is overloaded, so a lambda picks the version without arguments.
  b.field("feedbacks", &F::feedbacks)
      .property("playCount", &F::playCount)
      .property("lastPosition", &F::lastPosition)
      .property("lastIntensity", &F::lastIntensity)
      .property("isPlaying", [](const F& p) { return p.isPlaying(); })
      .op("PlayFeedbacks", [](F& p) { p.PlayFeedbacks(); })
      .op("StopFeedbacks", &F::StopFeedbacks);
}

LIFESPAN_COMPONENT(FeedbackPlayer)

}  // namespace lifespan
