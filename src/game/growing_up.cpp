#include "game/growing_up.h"

#include <array>
#include <cmath>

#include "game/game_controlleur.h"
#include "game/model_selector.h"
#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/fx/particle_system.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/rect_transform.h"

namespace lifespan {

namespace {
// What the player reads on reaching each age, in the order of `Ages`.
constexpr std::array<const char*, 7> kReached = {
    "A new baby is born!", "You are a kid now!",    "You are a teen now!", "You are an adult now!",
    "You are in your prime now!", "You are a senior now!", "You are a soul now!"};
constexpr std::array<const char*, 7> kNext = {
    "", "School days ahead", "Life speeds up", "The world is yours",
    "Time to slow down", "A long run behind you", "One last run before a new life"};
}  // namespace

GrowingUpWords growingUpWords(int before, int after) {
  GrowingUpWords w;
  if (after < 0) {
    // The soul's run ended: the stored human is gone and a baby starts the next level.
    w.headline = "Your life is complete";
    w.detail = "A new baby is born!";
    w.shownAge = Ages::Baby;
    return w;
  }
  if (after == before || after >= int(kReached.size())) return w;
  w.headline = kReached[size_t(after)];
  w.detail = kNext[size_t(after)];
  w.shownAge = Ages(after);
  return w;
}

void GrowingUpScreen::awake() {
  // The human is loaded (or born) while the level is prepared, before the first press.
  listen(GameControlleur::OnLevelPrepared(), [this] { ageAtStart_ = storedAge(); });
}

int GrowingUpScreen::storedAge() { return runtime().store().getInt(ModelSelector::kKeyAge, -1); }

void GrowingUpScreen::Celebrate() {
  for (const Ref<ParticleSystem>& r : confetti)
    if (ParticleSystem* p = r.get()) {
      p->gameObject().setActive(true);
      p->Play();
    }
  GrowingUpWords w = growingUpWords(ageAtStart_, storedAge());
  if (Text* t = headline.get()) t->setText(w.headline);
  if (Text* t = detail.get()) t->setText(w.detail);
  const bool grew = !w.headline.empty();
  if (GameObject* s = stand.get()) s->setActive(grew);
  if (grew) {
    showModel(w.shownAge);
    placeStand();
  }
}

void GrowingUpScreen::lateUpdate() {
  GameObject* s = stand.get();
  if (!s || !s->activeSelf()) return;
  // The stand leaves with the success screen (the gift or the room come next), and
  // follows its spot while the screens move (the banner, their entrance).
  const RectTransform* spot = standSpot.get();
  if (!spot || !spot->gameObject().activeInHierarchy()) s->setActive(false);
  else placeStand();
}

void GrowingUpScreen::placeStand() {
  GameObject* s = stand.get();
  const Camera* cam = camera.get();
  const RectTransform* spot = standSpot.get();
  const float w = float(Screen::width()), h = float(Screen::height());
  if (!s || !cam || !spot || w < 1 || h < 1) return;
  const Rect r = spot->screenRect();
  // From pixels to the camera's own space at the stand's depth.
  const float halfHeight = standDepth * std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.0f);
  const float x = ((r.x + r.width / 2) / w * 2 - 1) * halfHeight * (w / h);
  const float y = (r.y / h * 2 - 1) * halfHeight;
  s->transform().setLocalPosition({x, y, standDepth});
}

void GrowingUpScreen::showModel(Ages age) {
  ModelSelector* selector = modelSelector.get();
  GameObject* holder = standHolder.get();
  if (!selector || !holder) return;
  if (GameObject* old = shownModel_.get()) runtime().destroy(old);
  // The new baby's family is drawn at the next start; the stand shows this family's.
  ModelData* m = selector->GetModelPlayer(selector->currentPlayerFamilie, selector->currentPlayerGender, age);
  if (!m) return;
  GameObject* copy = runtime().instantiate(m->gameObject(), &holder->transform());
  if (!copy) return;
  copy->transform().setLocalPosition({0, 0, 0});
  copy->transform().setLocalRotation(quatIdentity());
  copy->setActive(true);
  shownModel_ = Ref<GameObject>(copy);
}

void GrowingUpScreen::bind(ClassBuilder<GrowingUpScreen>& b) {
  b.field("modelSelector", &GrowingUpScreen::modelSelector)
      .field("headline", &GrowingUpScreen::headline)
      .field("detail", &GrowingUpScreen::detail)
      .field("stand", &GrowingUpScreen::stand)
      .field("standHolder", &GrowingUpScreen::standHolder)
      .field("camera", &GrowingUpScreen::camera)
      .field("standSpot", &GrowingUpScreen::standSpot)
      .field("standDepth", &GrowingUpScreen::standDepth)
      .field("confetti", &GrowingUpScreen::confetti)
      .property("ageAtStart", &GrowingUpScreen::ageAtStart)
      .op("Celebrate", &GrowingUpScreen::Celebrate);
}

LIFESPAN_COMPONENT(GrowingUpScreen)

}  // namespace lifespan
