/*
 * Counts entries into its object's trigger and logs each with the entering object, the time and
 * the total so far; without a label, the object's own name is used.
 */
#include "app/SampleTriggerCounter.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"

#include <cstdio>

namespace app {

void SampleTriggerCounter::Reflect(engine::TypeBuilder<SampleTriggerCounter>& t) {
  t.Base<engine::Component>();
  t.Field("label", &SampleTriggerCounter::label);
}

void SampleTriggerCounter::OnTriggerEnter(engine::Collider& other) {
  // Entries are counted, not distinct objects: one that leaves and returns counts twice.
  ++count_;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", engine::Time::time());
  engine::Console::Info("trigger '" + (label.empty() ? gameObject().name() : label) + "': '" +
                        other.gameObject().name() + "' entered at t=" + time + " (" + std::to_string(count_) +
                        " so far)");
}

}  // namespace app
