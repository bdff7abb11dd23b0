#pragma once
// The player's coins: the balance lives in the store under "TotalCoinKey" and is read
// afresh by each scene's manager, since every level reloads the scene.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Text;

class CurrencyManager : public Component {
 public:
  static constexpr const char* CurrencyAmountKey = "TotalCoinKey";
  // The most recently created manager; null before any.
  static CurrencyManager* Instance();

  // Its scene value is the starting balance of a first run.
  int totalCurrency = 0;
  Ref<Text> currencyAmountText;
  Ref<GameObject> currencyDisplayerPannel;
  // Played when the balance grows (empty: none).
  std::string coinSound = "coin";

  // Adds without a check (callers pass positive amounts), shows and stores the balance.
  void AddCurrency(int currencyAmountToAdd);
  // False, changing nothing, when the balance is smaller than the amount.
  bool RemoveCurrency(int currencyAmountToRemove);
  void UpdateCurrencyAmountText(int currencyAmount);
  void ShowCurrencyDisplayer();
  void HideCurrencyDisplayer();

  static void bind(ClassBuilder<CurrencyManager>& b);

 protected:
  void awake() override;

 private:
  void changed();
};

}  // namespace lifespan
