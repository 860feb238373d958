// Named factories for the types the privacy services pick by configured name (consent views, status
// stores) or by platform (the advertising-identifier sources and providers). Registered from
// Norvel::Privacy::RegisterPrivacyTypes(); tests register their own. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel::Privacy {

// The platform whose implementations are picked. The desktop build plays an Android device: the Android
// implementations talk to the desktop stand-ins behind the Java bridge.
class PrivacyPlatform {
 public:
  static constexpr std::string_view kAndroid = "Android";
  static std::string Current();
  static void SetCurrent(std::string platform);  // tests
};

template <class Interface>
class FactoryRegistry {
 public:
  struct Entry {
    std::string fullName;                  // "Norvel.Privacy.PrivacyPolicyView"
    std::vector<std::string> formerNames;  // names older configurations may still use
    std::vector<std::string> platforms;    // platforms the type serves; empty: every platform
    std::function<std::unique_ptr<Interface>()> create;

    bool Answers(std::string_view name) const {
      if (name == fullName) return true;
      for (const auto& n : formerNames)
        if (n == name) return true;
      return false;
    }
    bool Serves(std::string_view platform) const {
      if (platforms.empty()) return true;
      for (const auto& p : platforms)
        if (p == platform) return true;
      return false;
    }
  };

  template <class T>
  static void Register(std::string fullName, std::vector<std::string> platforms = {},
                       std::vector<std::string> formerNames = {}) {
    Register(Entry{std::move(fullName), std::move(formerNames), std::move(platforms),
                   [] { return std::unique_ptr<Interface>(std::make_unique<T>()); }});
  }
  // Registering a full name again replaces its entry, in place.
  static void Register(Entry entry) {
    for (auto& e : Entries()) {
      if (e.fullName == entry.fullName) {
        e = std::move(entry);
        return;
      }
    }
    Entries().push_back(std::move(entry));
  }
  static void Unregister(std::string_view fullName) {
    auto& entries = Entries();
    std::erase_if(entries, [&](const Entry& e) { return e.fullName == fullName; });
  }
  // By full name or former name; nullptr when unknown or empty.
  static const Entry* Find(std::string_view name) {
    if (name.empty()) return nullptr;
    for (const auto& e : Entries())
      if (e.Answers(name)) return &e;
    return nullptr;
  }
  // Every registered type, in registration order.
  static const std::vector<Entry>& All() { return Entries(); }
  // The first registered type serving `platform`; nullptr when none does.
  static const Entry* FirstFor(std::string_view platform) {
    for (const auto& e : Entries())
      if (e.Serves(platform)) return &e;
    return nullptr;
  }

 private:
  static std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
  }
};

}  // namespace Norvel::Privacy
