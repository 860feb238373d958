#include "platform/android/JavaClassRegistry.h"

#include "platform/android/JavaInstance.h"

#include <mutex>

namespace platform::android {

struct JavaClassRegistry::Entry {
  std::string className;
  JavaClassDef def;
  std::mutex fieldsMutex;  // static fields change at run time; methods and constructor do not
};

namespace {

using EntryPtr = std::shared_ptr<JavaClassRegistry::Entry>;

// The mutex guards the map only, not the contents of the entries. The transparent comparator lets
// a string_view be looked up without building a string.
struct Registry {
  std::mutex mutex;
  std::map<std::string, EntryPtr, std::less<>> classes;
};

// Built on first use, so classes can be registered even during static initialisation.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Returns a shared owner, so the entry outlives the lock even if the class is replaced or
// unregistered meanwhile.
EntryPtr FindEntry(std::string_view className) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(className);
  return it == r.classes.end() ? nullptr : it->second;
}

std::string Member(std::string_view kind, std::string_view member, std::string_view className) {
  return std::string(kind) + " '" + std::string(member) + "' of Java class '" + std::string(className) + "'";
}

// `what` is the failed use: "cannot call static method 'x' of Java class 'y'".
JavaResult MissingClass(const std::string& what) {
  return JavaResult::Error(JavaErrorKind::NoSuchClass,
                           what +
                               ": no stand-in is registered for that class (register one with "
                               "platform::android::JavaClassRegistry::Register)");
}

}  // namespace

// Filled in place after creation, since the mutex inside an Entry means it can be neither copied
// nor moved.
EntryPtr JavaClassRegistry::MakeEntry(std::string className, JavaClassDef def) {
  auto entry = std::make_shared<Entry>();
  entry->className = std::move(className);
  entry->def = std::move(def);
  return entry;
}

// Lookup and replacement happen under one lock, so no other registration can slip in between and
// be lost.
EntryPtr JavaClassRegistry::Exchange(const std::string& className, EntryPtr entry) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(className);
  // Copied before the map changes; this owner also keeps the old entry from being destroyed while
  // the registry is locked, as its handlers may hold objects with destructors of their own.
  EntryPtr previous = it == r.classes.end() ? nullptr : it->second;
  if (entry) {
    r.classes[className] = std::move(entry);
  } else if (it != r.classes.end()) {
    r.classes.erase(it);
  }
  return previous;
}

void JavaClassRegistry::Register(std::string className, JavaClassDef def) {
  // The name is needed twice, as the map key and inside the entry, and the move below empties the
  // original.
  std::string key = className;
  Exchange(key, MakeEntry(std::move(className), std::move(def)));
}

bool JavaClassRegistry::Unregister(std::string_view className) {
  return Exchange(std::string(className), nullptr) != nullptr;
}

bool JavaClassRegistry::IsRegistered(std::string_view className) { return FindEntry(className) != nullptr; }

std::vector<std::string> JavaClassRegistry::RegisteredClasses() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& [name, entry] : r.classes) names.push_back(name);
  return names;
}

// A missing class and a missing method give different error kinds. The local entry pointer keeps
// the handler alive while it runs, even if it unregisters its own class.
JavaResult JavaClassRegistry::CallStatic(std::string_view className, std::string_view method, JavaArgs args) {
  EntryPtr entry = FindEntry(className);
  if (!entry) return MissingClass("cannot call " + Member("static method", method, className));
  auto it = entry->def.staticMethods.find(method);
  if (it == entry->def.staticMethods.end())
    return JavaResult::Error(
        JavaErrorKind::NoSuchMethod,
        "Java class '" + std::string(className) + "' has no static method '" + std::string(method) + "'");
  return InvokeGuarded(it->second, args, Member("static method", method, className));
}

JavaResult JavaClassRegistry::GetStatic(std::string_view className, std::string_view field) {
  EntryPtr entry = FindEntry(className);
  if (!entry) return MissingClass("cannot read " + Member("static field", field, className));
  std::lock_guard lock(entry->fieldsMutex);
  auto it = entry->def.staticFields.find(field);
  if (it == entry->def.staticFields.end())
    return JavaResult::Error(
        JavaErrorKind::NoSuchField,
        "Java class '" + std::string(className) + "' has no static field '" + std::string(field) + "'");
  // The value is copied into the result before the lock is released, so a concurrent SetStatic
  // cannot change it midway.
  return it->second;
}

JavaResult JavaClassRegistry::SetStatic(std::string_view className, std::string_view field,
                                        const JavaValue& value) {
  EntryPtr entry = FindEntry(className);
  if (!entry) return MissingClass("cannot set " + Member("static field", field, className));
  std::lock_guard lock(entry->fieldsMutex);
  auto it = entry->def.staticFields.find(field);
  // Setting never creates a field: only names declared in the definition exist, so a misspelt one
  // gives an error.
  if (it == entry->def.staticFields.end())
    return JavaResult::Error(
        JavaErrorKind::NoSuchField,
        "Java class '" + std::string(className) + "' has no static field '" + std::string(field) + "'");
  it->second = value;
  return JavaResult();
}

// Success means a real object: a constructor handler that returns nothing, a null object or some
// other value gives an Exception error instead.
JavaResult JavaClassRegistry::Construct(std::string_view className, JavaArgs args) {
  EntryPtr entry = FindEntry(className);
  if (!entry) return MissingClass("cannot create an object of Java class '" + std::string(className) + "'");
  if (!entry->def.constructor)
    return JavaResult::Error(JavaErrorKind::NoSuchMethod,
                             "Java class '" + std::string(className) + "' has no public constructor");
  JavaResult r = InvokeGuarded(entry->def.constructor, args,
                               "the constructor of Java class '" + std::string(className) + "'");
  if (!r.ok()) return r;
  auto object = r.value().As<AndroidJavaObject>();
  if (!object || object->IsNull())
    return JavaResult::Error(JavaErrorKind::Exception, "the constructor of Java class '" +
                                                           std::string(className) + "' gave " +
                                                           r.value().Describe() + ", not an object");
  return r;
}

// The name is copied into className_ first, because the parameter is moved into the new entry
// afterwards.
ScopedJavaClass::ScopedJavaClass(std::string className, JavaClassDef def) : className_(className) {
  previous_ = JavaClassRegistry::Exchange(className_,
                                          JavaClassRegistry::MakeEntry(std::move(className), std::move(def)));
}

// A null previous_ removes the name. The earlier entry itself comes back, with its static fields
// as they stood. Nested scopes for one name must end in reverse order, or an inner one puts back
// an entry whose scope is over.
ScopedJavaClass::~ScopedJavaClass() { JavaClassRegistry::Exchange(className_, std::move(previous_)); }

}  // namespace platform::android
