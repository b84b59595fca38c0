#pragma once
// A fresh emulated PC (without a card unless asked) and a cleared player
// state, for the player's tests.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/player.h"

namespace player_test {

inline platform::MachineConfig machine_without_card() {
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  return config;
}

inline platform::MachineConfig machine_with_card() {
  platform::MachineConfig config;
  config.echo_console = false;
  return config;
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() { player::player_reset_state(); }
  platform::Machine machine{machine_without_card()};
  player::PlayerState& ps = player::player_state;
};

}  // namespace player_test
