// The crash reporter and the push-messaging service as framework services (found through
// Core::GetService), and the desktop crash reporter, which keeps what it is told and writes it to the
// console.
#pragma once

#include "engine/core/Event.h"
#include "framework/core/CoreService.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Norvel::Native {

class IFirebaseCrashlyticsService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Native.IFirebaseCrashlyticsService";
  virtual ~IFirebaseCrashlyticsService() = default;
  virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
  virtual void SetCustomKey(const std::string& key, std::int32_t value) = 0;
  virtual void SetCustomKey(const std::string& key, float value) = 0;
  virtual void SetCustomKey(const std::string& key, bool value) = 0;
  virtual void LogMessage(const std::string& message) = 0;
  virtual void SetUserId(const std::string& identifier) = 0;
  virtual void LogException(const std::exception& exception) = 0;
  virtual void SetCrashlyticsCollectionEnabled(bool enabled) = 0;
};

class IFirebaseMessagingService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Native.IFirebaseMessagingService";
  virtual ~IFirebaseMessagingService() = default;
  // The device's push token; empty until the messaging service has received one.
  virtual std::string PushToken() const = 0;
  // A (new) push token arrived, on the main thread.
  engine::Event<const std::string&> TokenReceived;
};

class DesktopCrashlyticsService final : public CoreService, public IFirebaseCrashlyticsService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Native.DesktopCrashlyticsService";

  using KeyValue = std::variant<std::string, std::int32_t, float, bool>;
  struct Record {
    std::string what;  // "key", "message", "user", "exception", "collection"
    std::string name;  // the key, or empty
    KeyValue value;
  };

  void SetCustomKey(const std::string& key, const std::string& value) override;
  void SetCustomKey(const std::string& key, std::int32_t value) override;
  void SetCustomKey(const std::string& key, float value) override;
  void SetCustomKey(const std::string& key, bool value) override;
  void LogMessage(const std::string& message) override;
  void SetUserId(const std::string& identifier) override;
  void LogException(const std::exception& exception) override;
  void SetCrashlyticsCollectionEnabled(bool enabled) override;

  const std::vector<Record>& records() const { return records_; }
  bool collectionEnabled() const { return collectionEnabled_; }

 private:
  void Keep(Record record);
  std::vector<Record> records_;
  bool collectionEnabled_ = false;  // off until the player's analytics consent says otherwise
};

}  // namespace Norvel::Native
