/*
 * Keeps the current platform name for the whole process, "Android" until it is set, with reads and
 * writes under one mutex.
 */
#include "framework/privacy/PrivacyTypeRegistry.h"

#include <mutex>

namespace Norvel::Privacy {

namespace {
struct PlatformState {
  std::mutex mutex;
  std::string current{PrivacyPlatform::kAndroid};
};
PlatformState& Platform() {
  static PlatformState state;
  return state;
}
}  // namespace

std::string PrivacyPlatform::Current() {
  std::lock_guard lock(Platform().mutex);
  // Returned as a copy, so a later SetCurrent cannot change what the caller holds.
  return Platform().current;
}

void PrivacyPlatform::SetCurrent(std::string platform) {
  std::lock_guard lock(Platform().mutex);
  Platform().current = std::move(platform);
}

}  // namespace Norvel::Privacy
