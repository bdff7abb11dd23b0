#pragma once
// Who the runner is: a family, a gender and an age, stored between launches.
#include <cstdint>

#include "platform/core/registry_fwd.h"

namespace lifespan {

enum class Families : int32_t { A = 0, B = 1, C = 2 };
LIFESPAN_ENUM(Families, {"A", 0}, {"B", 1}, {"C", 2});

enum class Gender : int32_t { Baby = 0, Girl = 1, Boy = 2 };
LIFESPAN_ENUM(Gender, {"Baby", 0}, {"Girl", 1}, {"Boy", 2});

enum class Ages : int32_t { Baby = 0, Kids = 1, Teens = 2, Adults = 3, Adults_2 = 4, Seniors = 5, Souls = 6 };
LIFESPAN_ENUM(Ages, {"Baby", 0}, {"Kids", 1}, {"Teens", 2}, {"Adults", 3}, {"Adults_2", 4}, {"Seniors", 5},
              {"Souls", 6});

}  // namespace lifespan
