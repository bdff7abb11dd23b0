/*
 * Gives each screen a fixed number and registers the same pairs of name and number for use outside
 * the C++ code. UNDEFINED, at -1, lies outside the run from 0 to 24 that the real screens use.
 */
#pragma once
// The names screens are shown and hidden by.
#include <cstdint>

#include "platform/core/registry_fwd.h"

namespace lifespan {

// The numbers are written out so that a screen added in the middle shifts no other.
enum class UIPanelName : int32_t {
  UNDEFINED = -1,
  TITLE_SCREEN = 0,
  GAMEPLAY = 1,
  ASK_REVIVE = 2,
  GAME_OVER = 3,
  LEVEL_SUCCESS = 4,
  SHOP = 5,
  OFFER_CASH = 6,
  OFFLINE_REWARD = 7,
  LOTTERY = 8,
  IO_SESSION_END = 9,
  IO_DEAD = 10,
  LOOT_BOX = 11,
  BONUS_LEVEL = 12,
  LOADING = 13,
  POPUP = 14,
  PREMIUM_OFFER = 15,
  TUTO_UNLOCKED_CHALLENGES = 16,
  TUTO_UNLOCKED_SHOP = 17,
  TUTO_UNLOCKED_LOTTERY = 18,
  POPUP_UNLOCK = 19,
  RATE_PANEL = 20,
  TREASURE_ROOM = 21,
  LEADERBOARD = 22,
  GO_TO_CHEST_ROOM = 23,
  MYSTERY = 24,
};

// Repeats the enum by hand: a new screen needs an entry in both places with the same number.
LIFESPAN_ENUM(UIPanelName, {"UNDEFINED", -1}, {"TITLE_SCREEN", 0}, {"GAMEPLAY", 1}, {"ASK_REVIVE", 2},
              {"GAME_OVER", 3}, {"LEVEL_SUCCESS", 4}, {"SHOP", 5}, {"OFFER_CASH", 6}, {"OFFLINE_REWARD", 7},
              {"LOTTERY", 8}, {"IO_SESSION_END", 9}, {"IO_DEAD", 10}, {"LOOT_BOX", 11}, {"BONUS_LEVEL", 12},
              {"LOADING", 13}, {"POPUP", 14}, {"PREMIUM_OFFER", 15}, {"TUTO_UNLOCKED_CHALLENGES", 16},
              {"TUTO_UNLOCKED_SHOP", 17}, {"TUTO_UNLOCKED_LOTTERY", 18}, {"POPUP_UNLOCK", 19}, {"RATE_PANEL", 20},
              {"TREASURE_ROOM", 21}, {"LEADERBOARD", 22}, {"GO_TO_CHEST_ROOM", 23}, {"MYSTERY", 24});

}  // namespace lifespan
