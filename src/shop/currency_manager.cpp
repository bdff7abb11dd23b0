#include "shop/currency_manager.h"

#include <climits>

#include "platform/core/key_value_store.h"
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
  totalCurrency = runtime().store().getInt(CurrencyAmountKey, totalCurrency);
  UpdateCurrencyAmountText(totalCurrency);
}

void CurrencyManager::AddCurrency(int currencyAmountToAdd) {
  // Saturates rather than wrapping round to a negative balance.
  long long sum = (long long)totalCurrency + currencyAmountToAdd;
  totalCurrency = int(sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : sum);
  changed();
}

bool CurrencyManager::RemoveCurrency(int currencyAmountToRemove) {
  if (totalCurrency < currencyAmountToRemove) return false;
  totalCurrency -= currencyAmountToRemove;
  changed();
  return true;
}

void CurrencyManager::changed() {
  UpdateCurrencyAmountText(totalCurrency);
  runtime().store().setInt(CurrencyAmountKey, totalCurrency);
}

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
      .op("AddCurrency", &CurrencyManager::AddCurrency)
      .op("RemoveCurrency", &CurrencyManager::RemoveCurrency)
      .op("UpdateCurrencyAmountText", &CurrencyManager::UpdateCurrencyAmountText)
      .op("ShowCurrencyDisplayer", &CurrencyManager::ShowCurrencyDisplayer)
      .op("HideCurrencyDisplayer", &CurrencyManager::HideCurrencyDisplayer);
}

LIFESPAN_COMPONENT(CurrencyManager)

}  // namespace lifespan
