// Orders services so that each comes after the services it requires or must follow; finds cycles.
#pragma once

#include "framework/core/ServiceTypeRegistry.h"

#include <span>
#include <string>
#include <vector>

namespace Norvel {

struct ServiceOrderResult {
  bool ok = true;
  std::vector<std::size_t> order;  // indices into the input, dependencies first, otherwise input order
  std::string cycle;               // "A -> B -> A" when !ok
  // (service, required name) pairs no given service answers to.
  std::vector<std::pair<std::string, std::string>> missingRequired;
};

ServiceOrderResult OrderServices(std::span<const ServiceTypeInfo> services);

}  // namespace Norvel
