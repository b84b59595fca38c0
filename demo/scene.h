#pragma once
// The scene script: the show in mode 13h, keyed on the music's sync value.
namespace demo {

void scene_script();

}  // namespace demo
