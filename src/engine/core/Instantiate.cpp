// Copying object trees: structure first, then field values, so references inside the tree can be remapped.
#include "engine/core/Instantiate.h"

#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneInternal.h"

#include <typeinfo>

namespace engine {

namespace {

using Pairs = std::vector<std::pair<const Component*, Component*>>;

// Copies an object tree in two passes. The first walks the source depth first, creates matching
// objects and components, and records each old and new handle in ctx. The second copies the
// registered fields of the component pairs with that context. The order matters: a field on the
// root may refer to the last child, whose copy must already be mapped.
GameObject& CopyStructure(const GameObject& src, Scene& scene, Transform* parent, CopyContext& ctx, Pairs& pairs) {
  GameObjectDef def;
  def.name = src.name();
  def.tag = src.tag();
  def.layer = src.layer();
  def.active = src.activeSelf();
  def.parent = parent;
  def.localPosition = src.transform().localPosition();
  def.localRotation = src.transform().localRotation();
  def.localScale = src.transform().localScale();
  GameObject& dst = ObjectAccess::CreateIn(scene, def);
  ctx.Map(src.GetHandle(), dst.GetHandle());
  ctx.Map(src.transform().GetHandle(), dst.transform().GetHandle());
  const auto& comps = src.components();
  // Starts at 1 because index 0 is the Transform, whose position, rotation and scale went in
  // through def.
  for (std::size_t i = 1; i < comps.size(); ++i) {
    const Component& c = *comps[i];
    if (ObjectAccess::destroyPending(const_cast<Component&>(c))) continue;
    const TypeInfo* info = c.GetTypeInfo();
    if (!info || !info->createComponent) {
      Console::Error("Instantiate '" + ObjectPath(src) + "': a component of type " +
                     reflection::DisplayName(typeid(c)) + " is not registered and is left out of the copy");
      continue;
    }
    auto copy = info->createComponent();
    Component& ref = *copy;
    // Set before attaching, so a component that is disabled in the source is never attached as
    // enabled.
    ObjectAccess::enabledFlag(ref) = c.enabled();
    ObjectAccess::Attach(dst, std::move(copy));
    ctx.Map(c.GetHandle(), ref.GetHandle());
    pairs.emplace_back(&c, &ref);
  }
  for (Transform* child : src.transform().children()) {
    if (ObjectAccess::destroyPending(child->gameObject())) continue;
    CopyStructure(child->gameObject(), scene, &dst.transform(), ctx, pairs);
  }
  return dst;
}

}  // namespace

GameObject& CopyTree(const GameObject& original, Scene& scene, Transform* parent, CopyContext& ctx) {
  Pairs pairs;
  GameObject& root = CopyStructure(original, scene, parent, ctx, pairs);
  // Unregistered components and those awaiting destruction have no pair, so their fields are not
  // visited.
  for (const auto& [src, dst] : pairs) {
    const TypeInfo* info = src->GetTypeInfo();
    for (const FieldInfo* f : info->AllFields()) f->copy(static_cast<const void*>(src), static_cast<void*>(dst), ctx);
  }
  return root;
}

}  // namespace engine
