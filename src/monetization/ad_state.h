/*
 * Defines the states of an ad and registers each name with its number, so the two lists must
 * change together.
 */
#pragma once
#include <cstdint>

#include "platform/core/registry.h"

namespace lifespan {

enum class AdState : int32_t {
  NOT_READY = 0,
  LOADING = 1,
  READY = 2,
  SHOWING = 3,
  WATCHED_ENTIRELY = 4,
  SKIPPED = 5,
  FAILED_TO_LOAD = 6,
};
LIFESPAN_ENUM(AdState, {"NOT_READY", 0}, {"LOADING", 1}, {"READY", 2}, {"SHOWING", 3}, {"WATCHED_ENTIRELY", 4},
              {"SKIPPED", 5}, {"FAILED_TO_LOAD", 6});

}  // namespace lifespan
