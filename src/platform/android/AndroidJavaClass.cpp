/*
 * Forwards a class's static calls and field accesses to the registry by name, and writes failures
 * to the console on the way back.
 */
#include "platform/android/AndroidJavaClass.h"

#include "platform/android/JavaClassRegistry.h"

namespace platform::android {

namespace {
// The registry itself writes nothing, so this is where a failed static use gets its console line;
// the result goes on unchanged for the caller to inspect.
JavaResult Reported(JavaResult r) {
  if (!r.ok()) detail::ReportJavaError("Java bridge: " + r.error());
  return r;
}
}  // namespace

bool AndroidJavaClass::IsAvailable() const { return JavaClassRegistry::IsRegistered(className_); }

JavaResult AndroidJavaClass::CallStaticMethod(std::string_view method, JavaArgs args) const {
  return Reported(JavaClassRegistry::CallStatic(className_, method, args));
}

JavaResult AndroidJavaClass::GetStaticField(std::string_view field) const {
  return Reported(JavaClassRegistry::GetStatic(className_, field));
}

JavaResult AndroidJavaClass::SetStaticField(std::string_view field, const JavaValue& value) const {
  return Reported(JavaClassRegistry::SetStatic(className_, field, value));
}

}  // namespace platform::android
