// A live view of what the SDK does, for testers: every analytics event with its typed parameters, every
// user property, every consent change and every ad event the facade raises (cross-promotion shows come
// through the mechanisms' events), newest last, in a list of bounded length.
#pragma once

#include "engine/core/Event.h"
#include "sdk/facade/FirebaseAnalytics.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace Tarvik::HyperCasual {

struct InspectorEntry {
  double time = 0;     // engine real time, seconds
  std::string kind;    // "analytics", "property", "consent", "ad"
  std::string name;    // the event, property or consent type
  std::string detail;  // parameters ("level_id:int=3, mode:string=race"), the value or the status
};

class SdkInspector {
 public:
  static constexpr std::size_t kDefaultCapacity = 100;

  explicit SdkInspector(std::size_t capacity = kDefaultCapacity);
  ~SdkInspector();
  SdkInspector(const SdkInspector&) = delete;
  SdkInspector& operator=(const SdkInspector&) = delete;

  // The SDK's own inspector: attached from the SDK's start to the end of the run.
  static SdkInspector& Shared();

  // Starts and stops watching. Attach twice is once.
  void Attach();
  void Detach();
  // Watches the consent service registered now (it may come up after the SDK); nothing when it is the one
  // watched already.
  void WatchConsent();
  bool attached() const { return attached_; }

  void Add(std::string kind, std::string name, std::string detail);
  void Clear();
  const std::deque<InspectorEntry>& entries() const { return entries_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t dropped() const { return dropped_; }  // the oldest entries that made room
  // One line per entry, newest first: "12.34 analytics level_start (level_id:int=3)".
  std::vector<std::string> Lines(std::size_t max) const;

  static std::string Describe(const AnalyticsParameters& parameters);

 private:
  std::size_t capacity_;
  std::size_t dropped_ = 0;
  std::deque<InspectorEntry> entries_;
  bool attached_ = false;
  std::vector<std::pair<engine::Event<>*, engine::HandlerKey>> adKeys_;
  engine::HandlerKey eventKey_{};
  engine::HandlerKey propertyKey_{};
  engine::HandlerKey consentKey_{};
  void* consentService_ = nullptr;  // the service watched, compared only
};

}  // namespace Tarvik::HyperCasual
