// The framework's frame host: an engine component on the persistent object "TesselHost". Every frame it
// runs the framework's per-frame callbacks and then drains the main-thread queue (ThreadUtility); it also
// drains once when it is created.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <string_view>

namespace engine {
template <class T>
class TypeBuilder;
}

namespace Norvel::Kovel {

class TesselHost final : public engine::Component {
 public:
  static constexpr std::string_view kObjectName = "TesselHost";
  static constexpr std::string_view kTypeName = "TesselHost";

  // The host of the running engine, created on first call (needs a Runtime). Main thread.
  static TesselHost& Ensure();
  static TesselHost* Instance();

  // Per-frame callbacks of the framework, run before the queue is drained.
  engine::Event<> Updated;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  static void Reflect(engine::TypeBuilder<TesselHost>& t);
};

}  // namespace Norvel::Kovel
