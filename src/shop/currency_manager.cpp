/*
 * Keeps the coin balance in memory, on screen and in the store together. The newest manager
 * registers itself on waking and loads the balance; later additions and removals go through one
 * private step that refreshes the label and writes the store.
 */
#include "shop/currency_manager.h"

#include "platform/audio/audio.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/ui/text.h"

namespace lifespan {

namespace {
struct CurrencyStatics {
  Ref<CurrencyManager> instance;
};
CurrencyStatics& statics() { return Runtime::current().statics<CurrencyStatics>(); }
}  // namespace

CurrencyManager* CurrencyManager::Instance() { return statics().instance.get(); }

void CurrencyManager::awake() {
  statics().instance = Ref<CurrencyManager>(this);
  // The scene's value is passed as the default, so it counts only when no balance is stored.
  // Nothing is written until the first change.
  totalCurrency = runtime().store().getInt(CurrencyAmountKey, totalCurrency);
  UpdateCurrencyAmountText(totalCurrency);
}

void CurrencyManager::AddCurrency(int currencyAmountToAdd) {
  // Saturates rather than wrapping round to a negative balance.
  const int before = totalCurrency;
  // For example, 2147483600 plus 100 stops at 2147483647.
  totalCurrency = saturatingAdd(totalCurrency, currencyAmountToAdd);
  changed();
  // Compares balances rather than testing the amount, so adding 0, or adding to a full balance,
  // stays silent.
  if (totalCurrency > before && !coinSound.empty()) runtime().system<Audio>().play(coinSound);
}

bool CurrencyManager::RemoveCurrency(int currencyAmountToRemove) {
  // A negative price would add coins (and overflow at INT_MIN); it is refused.
  if (currencyAmountToRemove < 0) {
    Log::error("CurrencyManager: cannot remove a negative amount (" + std::to_string(currencyAmountToRemove) + ")");
    return false;
  }
  // With 50 coins, a price of 50 passes and leaves 0, while 51 is refused. Together with the check
  // above, this keeps the subtraction from going below zero or overflowing.
  if (totalCurrency < currencyAmountToRemove) return false;
  totalCurrency -= currencyAmountToRemove;
  changed();
  return true;
}

// Must follow each change of totalCurrency, or the next scene's manager loads the old balance.
void CurrencyManager::changed() {
  UpdateCurrencyAmountText(totalCurrency);
  runtime().store().setInt(CurrencyAmountKey, totalCurrency);
}

// Shows the number it is given, without touching the balance. A missing label is skipped.
void CurrencyManager::UpdateCurrencyAmountText(int currencyAmount) {
  if (Text* t = currencyAmountText.get()) t->setText(std::to_string(currencyAmount));
}

void CurrencyManager::ShowCurrencyDisplayer() {
  if (GameObject* p = currencyDisplayerPannel.get()) p->setActive(true);
}

void CurrencyManager::HideCurrencyDisplayer() {
  if (GameObject* p = currencyDisplayerPannel.get()) p->setActive(false);
}

void CurrencyManager::bind(ClassBuilder<CurrencyManager>& b) {
  b.field("totalCurrency", &CurrencyManager::totalCurrency)
      .field("currencyAmountText", &CurrencyManager::currencyAmountText)
      .field("currencyDisplayerPannel", &CurrencyManager::currencyDisplayerPannel)
      .field("coinSound", &CurrencyManager::coinSound)
      .op("AddCurrency", &CurrencyManager::AddCurrency)
      .op("RemoveCurrency", &CurrencyManager::RemoveCurrency)
      .op("UpdateCurrencyAmountText", &CurrencyManager::UpdateCurrencyAmountText)
      .op("ShowCurrencyDisplayer", &CurrencyManager::ShowCurrencyDisplayer)
      .op("HideCurrencyDisplayer", &CurrencyManager::HideCurrencyDisplayer);
}

LIFESPAN_COMPONENT(CurrencyManager)

}  // namespace lifespan
