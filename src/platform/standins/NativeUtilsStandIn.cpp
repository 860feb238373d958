/*
 * Serves a plug-in object whose two methods read mutex-guarded options on each call, so Configure
 * takes effect without registering again. The country comes from the options if set, otherwise
 * from the process locale through the ISO table.
 */
#include "platform/standins/NativeUtilsStandIn.h"

#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"
#include "platform/standins/Iso3166Table.h"
#include "platform/standins/privacy/LocaleStandIn.h"

#include <memory>
#include <mutex>

namespace platform::standins {

namespace jni = platform::android;

namespace {
std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
NativeUtilsOptions& Current() {
  static NativeUtilsOptions o;
  return o;
}
}  // namespace

std::string NativeUtilsStandIn::Alpha3Of(std::string_view alpha2) {
  // The match is exact and case-sensitive: "AT" gives "AUT", but "at" finds no row and gives an
  // empty string.
  for (const auto& row : kIso3166Alpha3ToAlpha2)
    if (row.alpha2 == alpha2) return std::string(row.alpha3);
  return {};
}

void NativeUtilsStandIn::Register() {
  auto plugin = std::make_shared<jni::JavaInstance>(std::string(kClassName));
  plugin->AddMethod("getISOCountry", []() {
    const auto options = Options();
    // A configured code is returned unchanged, without a table lookup.
    if (options.isoCountry) return *options.isoCountry;
    // A locale without a listed country yields an empty string.
    return Alpha3Of(LocaleStandIn::Parse(LocaleStandIn::ProcessLocaleName()).country);
  });
  plugin->AddMethod("IsHmsOnly", []() { return Options().hmsOnly; });
  jni::JavaClassDef def;
  def.StaticField("instance", jni::AndroidJavaObject(plugin));
  jni::JavaClassRegistry::Register(std::string(kClassName), std::move(def));
}

void NativeUtilsStandIn::Configure(const NativeUtilsOptions& options) {
  std::lock_guard lock(Mutex());
  Current() = options;
}

NativeUtilsOptions NativeUtilsStandIn::Options() {
  std::lock_guard lock(Mutex());
  return Current();
}

}  // namespace platform::standins
