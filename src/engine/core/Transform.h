// Position, rotation and scale of a GameObject relative to its parent; the hierarchy lives here.
// Every GameObject has exactly one Transform, its first component.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <vector>

namespace engine {

class Transform final : public Component {
 public:
  static void Reflect(TypeBuilder<Transform>& t);  // "position", "rotation" (Euler degrees), "scale"

  // Local pose.
  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const;
  void SetLocalPosition(const Vector3& p);
  void SetLocalRotation(const Quaternion& q);
  void SetLocalScale(const Vector3& s);
  void SetLocalEulerAngles(const Vector3& degrees);

  // World pose.
  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const;
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetEulerAngles(const Vector3& degrees);
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

  Vector3 forward() const;  // rotation * +z
  Vector3 up() const;
  Vector3 right() const;
  void SetForward(const Vector3& f);  // LookRotation(f, up)

  Vector3 TransformPoint(const Vector3& local) const;
  Vector3 InverseTransformPoint(const Vector3& world) const;
  Vector3 TransformDirection(const Vector3& local) const;   // rotation only
  Vector3 InverseTransformDirection(const Vector3& world) const;
  Vector3 TransformVector(const Vector3& local) const;      // rotation and scale
  Vector3 InverseTransformVector(const Vector3& world) const;
  Matrix4 localToWorldMatrix() const;
  Matrix4 worldToLocalMatrix() const;
  void Translate(const Vector3& delta, bool worldSpace = false);
  void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
  void LookAt(const Vector3& worldPoint, const Vector3& up = kVectorUp);

  // Hierarchy. Children keep their order; SetParent keeps the world pose unless told otherwise.
  Transform* parent() const { return parent_; }
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  std::size_t childCount() const { return children_.size(); }
  Transform& GetChild(std::size_t i) const { return *children_[i]; }
  const std::vector<Transform*>& children() const { return children_; }
  Transform* Find(std::string_view path) const;  // "Body/WheelFL" below this transform
  Transform& root();
  bool IsChildOf(const Transform& other) const;  // true for itself too
  std::size_t GetSiblingIndex() const;
  void SetSiblingIndex(std::size_t index);

  // Incremented on every pose change of this transform or an ancestor (renderers, physics sync).
  std::uint64_t version() const {
    std::uint64_t v = localVersion_;
    for (const Transform* p = parent_; p; p = p->parent_) v = v > p->localVersion_ ? v : p->localVersion_;
    return v;
  }

 private:
  friend class GameObject;
  friend class Scene;
  friend struct ObjectAccess;
  void Touch();  // a pose change: new version for this transform and, through it, its descendants
  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_{1, 0, 0, 0};
  Vector3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;        // kept consistent by the hierarchy code
  std::vector<Transform*> children_;
  std::uint64_t localVersion_ = 0;
};

}  // namespace engine
