// A weak reference to a component through one of its interfaces (the ads seams are interfaces, not
// engine types): reads as null once the component is destroyed.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace Tarvik::HyperCasual {

template <class I>
class ComponentRef {
 public:
  ComponentRef() = default;
  ComponentRef(I* target)
      : component_(dynamic_cast<engine::Component*>(target)) {}  // NOLINT: plain pointer in
  I* Get() const { return dynamic_cast<I*>(component_.Get()); }
  I* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { component_.Reset(); }

 private:
  engine::WeakRef<engine::Component> component_;
};

}  // namespace Tarvik::HyperCasual
