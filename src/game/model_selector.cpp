#include "game/model_selector.h"

#include "game/player_controlleur.h"
#include "game/runner_hitbox.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/fx/animator.h"
#include "platform/physics/colliders.h"

namespace lifespan {

void ModelData::bind(ClassBuilder<ModelData>& b) {
  b.field("familie", &ModelData::familie).field("gender", &ModelData::gender).field("age", &ModelData::age);
}

void ModelSelector::GetData() {
  KeyValueStore& store = runtime().store();
  int age = store.getInt(kKeyAge, -1);
  if (age < 0) {
    ChooseRandomBaby();
    return;
  }
  int familie = store.getInt(kKeyFamilie, 0), gender = store.getInt(kKeyGender, 0);
  // A stored human outside the known ages, families or genders has no model and would
  // age for ever; it is treated as no human at all, and a new life begins.
  if (age > int(Ages::Souls) || familie < 0 || familie > int(Families::C) || gender < 0 || gender > int(Gender::Boy)) {
    Log::warning("ModelSelector: the stored human (Familie " + std::to_string(familie) + ", Gender " +
                 std::to_string(gender) + ", Age " + std::to_string(age) + ") is out of range; a new baby is made");
    ChooseRandomBaby();
    return;
  }
  currentPlayerFamilie = Families(familie);
  currentPlayerGender = Gender(gender);
  currentPlayerAge = Ages(age);
}

void ModelSelector::ChooseRandomBaby() {
  Random& random = runtime().random();
  currentPlayerFamilie = Families(random.range(0, 3));
  // The range [1, 2) only ever gives a girl; boys come from ChooseMale.
  currentPlayerGender = Gender(random.range(1, 2));
  currentPlayerAge = Ages::Baby;
  SaveData();
}

void ModelSelector::SaveData() {
  KeyValueStore& store = runtime().store();
  // One fact in three keys: written together, so a crash never leaves half a human.
  store.batch([&] {
    store.setInt(kKeyFamilie, int(currentPlayerFamilie));
    store.setInt(kKeyGender, int(currentPlayerGender));
    store.setInt(kKeyAge, int(currentPlayerAge));
  });
}

void ModelSelector::GrowUpHuman() {
  // Beyond the soul (a field set from outside) counts as its end as well.
  if (int(currentPlayerAge) >= int(Ages::Souls)) {
    Log::info("Human has reach the end of his life, generating new humans");
    DeleteHumanData();
    return;
  }
  currentPlayerAge = Ages(int(currentPlayerAge) + 1);
  SaveData();
}

void ModelSelector::DeleteHumanData() {
  KeyValueStore& store = runtime().store();
  store.batch([&] {
    store.deleteKey(kKeyFamilie);
    store.deleteKey(kKeyGender);
    store.deleteKey(kKeyAge);
  });
  Log::info("Human Data have been delete");
}

ModelData* ModelSelector::GetModelPlayer(Families familie, Gender gender, Ages age) {
  for (auto& r : allModel) {
    ModelData* m = r.get();
    if (!m) continue;
    // One baby per family serves both genders.
    bool match = age == Ages::Baby ? (m->familie == familie && m->age == Ages::Baby)
                                   : (m->familie == familie && m->gender == gender && m->age == age);
    if (match) return m;
  }
  Log::error("ModelSelector can't find the model you ask for");
  return nullptr;
}

void ModelSelector::HideAllModel() {
  for (auto& r : allModel)
    if (ModelData* m = r.get()) m->gameObject().setActive(false);
}

void ModelSelector::ShowModelInGame() {
  HideAllModel();
  ModelData* m = GetModelPlayer(currentPlayerFamilie, currentPlayerGender, currentPlayerAge);
  // With no matching model the runner shows nothing and keeps its old controller.
  if (!m) return;
  m->gameObject().setActive(true);
  // The runner's collider takes the shown model's size.
  if (CapsuleCollider* capsule = getComponent<CapsuleCollider>())
    fitRunnerCollider(*capsule, m->gameObject(), transform());
  if (PlayerControlleur* player = getComponent<PlayerControlleur>())
    player->animatorPlayer = Ref<Animator>(m->gameObject().getComponentInChildren<Animator>());
}

void ModelSelector::bind(ClassBuilder<ModelSelector>& b) {
  b.field("allModel", &ModelSelector::allModel)
      .field("currentPlayerFamilie", &ModelSelector::currentPlayerFamilie)
      .field("currentPlayerGender", &ModelSelector::currentPlayerGender)
      .field("currentPlayerAge", &ModelSelector::currentPlayerAge)
      .op("GetData", &ModelSelector::GetData)
      .op("ShowModelInGame", &ModelSelector::ShowModelInGame)
      .op("GrowUpHuman", &ModelSelector::GrowUpHuman)
      .op("ChooseRandomBaby", &ModelSelector::ChooseRandomBaby)
      .op("SaveData", &ModelSelector::SaveData)
      .op("DeleteHumanData", &ModelSelector::DeleteHumanData)
      .op("ChooseMale", &ModelSelector::ChooseMale)
      .op("ChooseFemale", &ModelSelector::ChooseFemale);
}

LIFESPAN_COMPONENT(ModelData)
LIFESPAN_COMPONENT(ModelSelector)

}  // namespace lifespan
