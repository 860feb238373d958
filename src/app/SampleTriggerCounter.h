// A trigger volume's tally for the sample level: counts the colliders that enter it and says so on the
// console, so a headless run shows triggers working.
#pragma once

#include "engine/core/Component.h"

#include <string>

namespace app {

class SampleTriggerCounter final : public engine::Component {
 public:
  static void Reflect(engine::TypeBuilder<SampleTriggerCounter>& t);  // "label"

  void OnTriggerEnter(engine::Collider& other) override;
  int count() const { return count_; }

  std::string label;  // shown in the console line; the object's name when empty

 private:
  int count_ = 0;
};

}  // namespace app
