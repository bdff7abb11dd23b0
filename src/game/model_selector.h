#pragma once
// The human the runner is: remembered between launches as family, gender and age,
// born as a random baby when none is stored, one age older on request, and gone after
// the soul stage so that the next level starts a new life.
#include <vector>

#include "game/human.h"
#include "platform/core/registry_fwd.h"

namespace lifespan {

// One look of the runner; the selector shows the one matching the human.
class ModelData : public Component {
 public:
  Families familie = Families::A;
  Gender gender = Gender::Baby;
  Ages age = Ages::Baby;

  static void bind(ClassBuilder<ModelData>& b);
};

class ModelSelector : public Component {
 public:
  static constexpr const char* kKeyFamilie = "Familie";
  static constexpr const char* kKeyGender = "Gender";
  static constexpr const char* kKeyAge = "Age";

  std::vector<Ref<ModelData>> allModel;
  Families currentPlayerFamilie = Families::A;
  Gender currentPlayerGender = Gender::Baby;
  Ages currentPlayerAge = Ages::Baby;

  void GetData();
  void ShowModelInGame();
  void GrowUpHuman();
  void ChooseRandomBaby();
  void SaveData();
  void DeleteHumanData();
  ModelData* GetModelPlayer(Families familie, Gender gender, Ages age);
  void ChooseMale() { currentPlayerGender = Gender::Boy; }
  void ChooseFemale() { currentPlayerGender = Gender::Girl; }

  static void bind(ClassBuilder<ModelSelector>& b);

 private:
  void HideAllModel();
};

}  // namespace lifespan
