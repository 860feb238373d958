/*
 * Records SDK activity by putting keyed handlers on the facade's ad events, the analytics events,
 * the user-property changes and the consent service, and turning each callback into a text entry.
 * The handlers all go through Add, which drops the oldest entry once the list is full, and Lines
 * reads the list back from the newest end. Attach has to come first, since WatchConsent does
 * nothing before it; Detach takes the handlers off again with the keys that Attach stored.
 */
#include "sdk/facade/SdkInspector.h"

#include "engine/core/Time.h"
#include "framework/core/Core.h"
#include "framework/privacy/IConsentService.h"
#include "sdk/facade/QXSDK.h"

#include <cstdio>

namespace Tarvik::HyperCasual {

namespace {
std::string TextOf(const AnalyticsValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return "string=" + v;
        } else if constexpr (std::is_same_v<V, bool>) {
          return v ? "bool=true" : "bool=false";
        } else if constexpr (std::is_same_v<V, std::int32_t>) {
          return "int=" + std::to_string(v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          return "long=" + std::to_string(v);
        } else {
          char buffer[48];
          // %g keeps six significant digits, so a double of 1234567 reads "double=1.23457e+06".
          std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
          return std::string(std::is_same_v<V, float> ? "float=" : "double=") + buffer;
        }
      },
      value);
}

}  // namespace

// Zero becomes one because Add would otherwise find the list "full" while empty and pop from an
// empty deque.
SdkInspector::SdkInspector(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

SdkInspector::~SdkInspector() { Detach(); }

SdkInspector& SdkInspector::Shared() {
  static SdkInspector inspector;
  return inspector;
}

std::string SdkInspector::Describe(const AnalyticsParameters& parameters) {
  std::string text;
  for (const auto& [key, value] : parameters) {
    if (!text.empty()) text += ", ";
    text += key + ":" + TextOf(value);
  }
  return text;
}

void SdkInspector::Attach() {
  if (attached_) return;
  attached_ = true;
  // Each key pairs this object with a running number: n ad events take 1 to n, and the analytics,
  // property and consent handlers take the next three, so no two share a key.
  std::uintptr_t id = 0;
  for (const auto& [event, name] : QXSDK::AdEvents()) {
    const engine::HandlerKey key{this, ++id};
    event->AddKeyed(key, [this, n = name] { Add("ad", n, ""); });
    adKeys_.emplace_back(event, key);
  }
  eventKey_ = {this, ++id};
  FirebaseAnalytics::EventLogged.AddKeyed(eventKey_, [this](std::string_view name, const AnalyticsParameters& p) {
    Add("analytics", std::string(name), Describe(p));
  });
  propertyKey_ = {this, ++id};
  FirebaseAnalytics::UserPropertySet.AddKeyed(propertyKey_, [this](std::string_view name, std::string_view value) {
    Add("property", std::string(name), std::string(value));
  });
  consentKey_ = {this, ++id};
  WatchConsent();
}

void SdkInspector::WatchConsent() {
  if (!attached_) return;
  auto* consent = Norvel::Core::GetService<Norvel::Privacy::IConsentService>();
  // The remembered pointer marks where the handler already sits; without this test a second call
  // would add it to the same service again.
  if (!consent || consent == consentService_) return;
  consentService_ = consent;
  consent->ConsentStatusChanged.AddKeyed(
      consentKey_, [this](Norvel::Privacy::ConsentType type, Norvel::Privacy::ConsentStatus status) {
        Add("consent", Norvel::Privacy::ToString(type), Norvel::Privacy::ToString(status));
      });
}

void SdkInspector::Detach() {
  if (!attached_) return;
  attached_ = false;
  for (auto& [event, key] : adKeys_) event->RemoveKeyed(key);
  adKeys_.clear();
  FirebaseAnalytics::EventLogged.RemoveKeyed(eventKey_);
  FirebaseAnalytics::UserPropertySet.RemoveKeyed(propertyKey_);
  // Only the service watched; a service created since then never had this handler.
  auto* consent = Norvel::Core::GetService<Norvel::Privacy::IConsentService>();
  if (consent && consent == consentService_) consent->ConsentStatusChanged.RemoveKeyed(consentKey_);
  consentService_ = nullptr;
}

void SdkInspector::Add(std::string kind, std::string name, std::string detail) {
  // Equality is enough because a call adds one entry and the capacity stays fixed. With capacity
  // 2, the third Add removes the first entry and dropped_ becomes 1.
  if (entries_.size() == capacity_) {
    entries_.pop_front();
    ++dropped_;
  }
  entries_.push_back({engine::Time::realtimeSinceStartup(), std::move(kind), std::move(name), std::move(detail)});
}

void SdkInspector::Clear() {
  entries_.clear();
  dropped_ = 0;
}

std::vector<std::string> SdkInspector::Lines(std::size_t max) const {
  std::vector<std::string> lines;
  // Stops at max lines or at the oldest entry, whichever comes first; a max of 0 gives an empty
  // list.
  for (auto it = entries_.rbegin(); it != entries_.rend() && lines.size() < max; ++it) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", it->time);
    std::string line = std::string(time) + " " + it->kind + " " + it->name;
    if (!it->detail.empty()) line += " (" + it->detail + ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace Tarvik::HyperCasual
