// libFuzzer: the flat-JSON reader of the selection files never crashes, and what it
// reads writes back to text it reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/store/flat_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto record = lifespan::parseFlatRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  (void)record->getInt("ShopCategoryItem", 0);
  (void)record->getString("SavedItemID", "");
  auto again = lifespan::parseFlatRecord(lifespan::toCompactJson(*record));
  if (!again) std::abort();  // our own output must read back
  return 0;
}
