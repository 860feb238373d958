/*
 * Keeps service types and interfaces in two vectors inside one static registry, with a mutex taken
 * by every public function here. Lookups are linear scans by name, and the vectors keep
 * registration order. Find functions return pointers into the vectors, whereas the listing
 * functions return copies that callers can walk without the lock.
 */
#include "framework/core/ServiceTypeRegistry.h"

#include <algorithm>
#include <mutex>

namespace Norvel {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<ServiceTypeInfo> services;
  std::vector<ServiceInterfaceInfo> interfaces;

  // The caller must hold the mutex, which is not recursive. Current names are searched across all
  // services before former names, so a type's present name wins over the same name in another
  // type's history.
  const ServiceTypeInfo* FindLocked(std::string_view name) const {
    for (const auto& s : services)
      if (s.fullName == name) return &s;
    for (const auto& s : services)
      if (std::find(s.formerNames.begin(), s.formerNames.end(), name) != s.formerNames.end()) return &s;
    return nullptr;
  }
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

}  // namespace

bool ServiceTypeInfo::Implements(std::string_view interfaceName) const {
  return std::find(interfaces.begin(), interfaces.end(), interfaceName) != interfaces.end();
}

bool ServiceTypeInfo::Answers(std::string_view name) const {
  // identifyingType.type is empty by default, so without this check an empty name would match
  // nearly any service.
  if (name.empty()) return false;
  return fullName == name || identifyingType.type == name || Implements(name) ||
         std::find(formerNames.begin(), formerNames.end(), name) != formerNames.end();
}

void ServiceTypeRegistry::Register(ServiceTypeInfo info) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (auto& s : r.services)
    if (s.fullName == info.fullName) {
      // Assigning in place keeps the original position, so registering twice does not change the
      // order.
      s = std::move(info);
      return;
    }
  r.services.push_back(std::move(info));
}

void ServiceTypeRegistry::RegisterInterface(ServiceInterfaceInfo info) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (auto& i : r.interfaces)
    if (i.fullName == info.fullName) {
      i = std::move(info);
      return;
    }
  r.interfaces.push_back(std::move(info));
}

void ServiceTypeRegistry::Unregister(std::string_view fullName) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // Matches the current full name alone; a former name removes nothing.
  std::erase_if(r.services, [&](const ServiceTypeInfo& s) { return s.fullName == fullName; });
  std::erase_if(r.interfaces, [&](const ServiceInterfaceInfo& i) { return i.fullName == fullName; });
}

const ServiceTypeInfo* ServiceTypeRegistry::FindType(std::string_view name) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The pointer outlives the lock but not a change to the vector: copy what is needed before a
  // later Register or Unregister.
  return r.FindLocked(name);
}

const ServiceInterfaceInfo* ServiceTypeRegistry::FindInterface(std::string_view name) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (const auto& i : r.interfaces)
    if (i.fullName == name) return &i;
  return nullptr;
}

std::unique_ptr<ICoreServiceBase> ServiceTypeRegistry::CreateInstance(std::string_view name) {
  // The factory is copied under the lock and run after its release, so a service constructor may
  // itself use the registry without deadlocking. An unknown name or an unset factory leaves it
  // empty and yields nullptr.
  std::function<std::unique_ptr<ICoreServiceBase>()> create;
  {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (const auto* s = r.FindLocked(name)) create = s->create;
  }
  return create ? create() : nullptr;
}

std::vector<ServiceTypeInfo> ServiceTypeRegistry::ImplementationsOf(std::string_view interfaceName) {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<ServiceTypeInfo> out;
  for (const auto& s : r.services)
    if (s.Implements(interfaceName)) out.push_back(s);
  return out;
}

std::vector<ServiceTypeInfo> ServiceTypeRegistry::AllServices() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.services;
}

std::vector<ServiceInterfaceInfo> ServiceTypeRegistry::AllInterfaces() {
  auto& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.interfaces;
}

}  // namespace Norvel
