/*
 * Sorts services by depth-first search so that dependencies precede their dependents. Names are
 * first resolved to input indices, then every index is visited in input order and appended once
 * its dependencies are done. A cycle ends the sort with an empty order, while a missing required
 * name is just recorded and leaves ok true.
 */
#include "framework/core/ServiceOrder.h"

#include <algorithm>
#include <functional>

namespace Norvel {

ServiceOrderResult OrderServices(std::span<const ServiceTypeInfo> services) {
  ServiceOrderResult result;
  const std::size_t n = services.size();
  std::vector<std::vector<std::size_t>> deps(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto add = [&](const std::string& name, bool required) {
      bool found = false;
      for (std::size_t j = 0; j < n; ++j) {
        // Skipping i keeps a service that names its own interface from forming a cycle with
        // itself. Several services may answer one name, and each becomes a dependency.
        if (j == i || !services[j].Answers(name)) continue;
        found = true;
        if (std::find(deps[i].begin(), deps[i].end(), j) == deps[i].end()) deps[i].push_back(j);
      }
      if (!found && required) result.missingRequired.emplace_back(services[i].fullName, name);
    };
    for (const auto& name : services[i].required.types) add(name, true);
    for (const auto& name : services[i].initializeAfter.types) add(name, false);
  }

  enum class Mark { None, Visiting, Done };
  std::vector<Mark> marks(n, Mark::None);
  std::vector<std::size_t> stack;
  std::function<bool(std::size_t)> visit = [&](std::size_t i) -> bool {
    if (marks[i] == Mark::Done) return true;
    if (marks[i] == Mark::Visiting) {
      // The path starts at the repeated service, not at the search root: with A, B, C on the stack
      // and C needing B, it reads "B -> C -> B".
      auto from = std::find(stack.begin(), stack.end(), i);
      for (auto it = from; it != stack.end(); ++it) result.cycle += services[*it].fullName + " -> ";
      result.cycle += services[i].fullName;
      return false;
    }
    marks[i] = Mark::Visiting;
    stack.push_back(i);
    for (std::size_t d : deps[i])
      if (!visit(d)) return false;
    stack.pop_back();
    marks[i] = Mark::Done;
    result.order.push_back(i);
    return true;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!visit(i)) {
      result.ok = false;
      result.order.clear();
      return result;
    }
  }
  return result;
}

}  // namespace Norvel
