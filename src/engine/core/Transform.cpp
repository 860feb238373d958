// Pose and hierarchy of an object.
#include "engine/core/Transform.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneInternal.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace engine {

namespace {

// One counter for every transform: a change anywhere gets a number larger than any before it, so the
// largest number along a chain of parents changes whenever any of them moves.
std::uint64_t gPoseCounter = 0;

// Divides per component and gives 0 where the divisor is 0, so a flattened axis never puts
// infinity or NaN into a pose: (4, 6, 5) by (2, 0, 5) gives (2, 0, 1).
Vector3 SafeDivide(const Vector3& a, const Vector3& b) {
  return {b.x != 0 ? a.x / b.x : 0.0f, b.y != 0 ? a.y / b.y : 0.0f, b.z != 0 ? a.z / b.z : 0.0f};
}

// Moves an object and everything below it to another scene, keeping the parent links as they are.
// Does nothing when the scene is already the right one.
void MoveTreeToScene(GameObject& root, Scene& to) {
  Scene& from = root.scene();
  if (&from == &to) return;
  // The tree is collected before anything changes hands, parents ahead of their children.
  std::vector<GameObject*> objects;
  auto walk = [&](auto& self, GameObject& o) -> void {
    objects.push_back(&o);
    for (Transform* c : o.transform().children()) self(self, c->gameObject());
  };
  walk(walk, root);
  for (GameObject* o : objects) {
    // The old scene must drop its records of the components while it still holds the object; only
    // then does ownership pass from Release to Adopt, and the object's scene pointer follows.
    for (auto& c : ObjectAccess::components(*o)) from.impl().ForgetComponent(c.get());
    to.impl().Adopt(from.impl().Release(*o));
    ObjectAccess::scene(*o) = &to;
  }
  from.impl().MarkDirty();
  to.impl().MarkDirty();
}

}  // namespace

void Transform::Reflect(TypeBuilder<Transform>& t) {
  t.Field("position", &Transform::localPosition_, kWorldCoordinateRange);
  t.Field("rotation", &Transform::localRotation_);
  t.Field("scale", &Transform::localScale_, kScaleRange);
}

// Descendants are not visited: version() takes the largest number along the parent chain. If a
// child has 5 and its parent is then touched and gets 6, the child reports 6 as well.
void Transform::Touch() { localVersion_ = ++gPoseCounter; }

// ---- local pose ----

Vector3 Transform::localEulerAngles() const { return EulerAngles(localRotation_); }
void Transform::SetLocalPosition(const Vector3& p) {
  localPosition_ = p;
  Touch();
}
// Normalised because the pose code rotates vectors with this value directly, and a quaternion that
// is not of unit length would distort them.
void Transform::SetLocalRotation(const Quaternion& q) {
  localRotation_ = glm::normalize(q);
  Touch();
}
void Transform::SetLocalScale(const Vector3& s) {
  localScale_ = s;
  Touch();
}
void Transform::SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Euler(degrees)); }

// ---- world pose ----

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }
// The parent stands on the left, so the local rotation applies first and the ancestors' rotations
// follow.
Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }
Vector3 Transform::eulerAngles() const { return EulerAngles(rotation()); }
// A plain product per axis that ignores rotation, so it is only approximate when a rotated object
// sits under a non-uniformly scaled parent.
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::SetPosition(const Vector3& p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Touch();
}
// Solves parent * local = q for local, which is why the inverse goes on the left.
void Transform::SetRotation(const Quaternion& q) {
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  Touch();
}
void Transform::SetEulerAngles(const Vector3& degrees) { SetRotation(Euler(degrees)); }
// The order of the two calls doesn't matter: each converts through the parent's pose alone, not
// through this object's other values.
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  SetPosition(p);
  SetRotation(q);
}

Vector3 Transform::forward() const { return rotation() * kVectorForward; }
Vector3 Transform::up() const { return rotation() * kVectorUp; }
Vector3 Transform::right() const { return rotation() * kVectorRight; }
void Transform::SetForward(const Vector3& f) { SetRotation(LookRotation(f, kVectorUp)); }

// Scale, then rotation, then translation, repeated in each parent up to the root.
// InverseTransformPoint and localToWorldMatrix must keep to the same order.
Vector3 Transform::TransformPoint(const Vector3& local) const {
  const Vector3 v = localRotation_ * (localScale_ * local) + localPosition_;
  return parent_ ? parent_->TransformPoint(v) : v;
}
// Undoes the outermost ancestor first, then translation, rotation and scale here. With position x
// 1, scale 2 and no rotation, local x 3 maps to 7, and 7 comes back as (7 - 1) / 2 = 3.
Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  const Vector3 v = parent_ ? parent_->InverseTransformPoint(world) : world;
  return SafeDivide(glm::inverse(localRotation_) * (v - localPosition_), localScale_);
}
Vector3 Transform::TransformDirection(const Vector3& local) const { return rotation() * local; }
Vector3 Transform::InverseTransformDirection(const Vector3& world) const { return glm::inverse(rotation()) * world; }
Vector3 Transform::TransformVector(const Vector3& local) const {
  const Vector3 v = localRotation_ * (localScale_ * local);
  return parent_ ? parent_->TransformVector(v) : v;
}
Vector3 Transform::InverseTransformVector(const Vector3& world) const {
  const Vector3 v = parent_ ? parent_->InverseTransformVector(world) : world;
  return SafeDivide(glm::inverse(localRotation_) * v, localScale_);
}

Matrix4 Transform::localToWorldMatrix() const {
  Matrix4 m = glm::translate(Matrix4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
              glm::scale(Matrix4(1.0f), localScale_);
  return parent_ ? parent_->localToWorldMatrix() * m : m;
}
Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

// A local delta is only rotated, not scaled, so its length is in world units whatever the scale of
// the object.
void Transform::Translate(const Vector3& delta, bool worldSpace) {
  SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  const Quaternion r = Euler(eulerDegrees);
  // Multiplying on the left turns about the world axes, on the right about the object's own axes.
  if (worldSpace)
    SetRotation(r * rotation());
  else
    SetLocalRotation(localRotation_ * r);
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& up) {
  const Vector3 dir = worldPoint - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation stays as it was.
  if (glm::dot(dir, dir) < 1e-12f) return;
  SetRotation(LookRotation(dir, up));
}

// ---- hierarchy ----

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  // Also covers a root given a null parent; the sibling order is left alone.
  if (newParent == parent_) return;
  GameObject& self = gameObject();
  // IsChildOf counts the object itself, so this refuses self-parenting too. A cycle would make the
  // loops and recursions over parent_ endless.
  if (newParent && newParent->IsChildOf(*this)) {
    Console::Error("SetParent refused: '" + ObjectPath(newParent->gameObject()) + "' is below '" + ObjectPath(self) +
                       "'; an object cannot be its own ancestor",
                   self.GetHandle());
    return;
  }
  // Read before unlinking, since all three go through parent_.
  const Vector3 worldPos = position();
  const Quaternion worldRot = rotation();
  const Vector3 worldScale = lossyScale();

  Scene& oldScene = self.scene();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  } else {
    oldScene.impl().RemoveRoot(self);
  }
  oldScene.impl().MarkDirty();
  // The subtree changes scene before it is linked. With no new parent it stays in its old scene
  // and becomes a root there.
  if (newParent) {
    MoveTreeToScene(self, newParent->gameObject().scene());
    ObjectAccess::Link(*this, *newParent);
  } else {
    oldScene.impl().AddRoot(self);
  }
  self.scene().impl().MarkDirty();

  // Re-expresses the saved world pose under the new parent: world x 5 below a plain parent at x 3
  // becomes local x 2. Otherwise the local values stay and the object may jump.
  if (worldPositionStays) {
    localPosition_ = newParent ? newParent->InverseTransformPoint(worldPos) : worldPos;
    localRotation_ = glm::normalize(newParent ? glm::inverse(newParent->rotation()) * worldRot : worldRot);
    localScale_ = newParent ? SafeDivide(worldScale, newParent->lossyScale()) : worldScale;
  }
  // Needed even if the local values are unchanged, because version() now follows a different chain
  // of parents.
  Touch();
  lifecycle::RefreshActive(self);
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    const Transform* next = nullptr;
    // The first child with the name wins; there is no backtracking to a later sibling of the same
    // name if the rest of the path fails.
    for (Transform* c : cur->children_)
      if (c->gameObject().name() == name) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    // Without this stop, npos + 1 would wrap to 0 and the same last name would be searched again
    // one level deeper.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // Only an empty path ends here without having moved, and that counts as not found.
  return cur == this ? nullptr : const_cast<Transform*>(cur);
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

std::size_t Transform::GetSiblingIndex() const {
  if (parent_) {
    const auto& list = parent_->children_;
    return std::size_t(std::find(list.begin(), list.end(), this) - list.begin());
  }
  const auto roots = gameObject().scene().GetRootGameObjects();
  return std::size_t(std::find(roots.begin(), roots.end(), &gameObject()) - roots.begin());
}

void Transform::SetSiblingIndex(std::size_t index) {
  GameObject& self = gameObject();
  if (parent_) {
    auto& list = parent_->children_;
    // Taken out first, so the index counts among the remaining siblings: moving A to 1 in [A, B,
    // C] gives [B, A, C]. An index past the end appends.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(index >= list.size() ? list.end() : list.begin() + std::ptrdiff_t(index), this);
  } else {
    self.scene().impl().RemoveRoot(self);
    self.scene().impl().AddRoot(self, index);
  }
  // No Touch() here, as sibling order has no effect on the pose.
  self.scene().impl().MarkDirty();
}

}  // namespace engine
