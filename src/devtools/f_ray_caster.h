#pragma once
// A shape-cast probe: sweeps a ray, box, sphere or capsule through the physics scene
// from a configurable origin, in configurable position and rotation spaces, and keeps
// the hits of its last sweep. While the developer overlay shows its object it sweeps
// each frame and draws the sweep and the hits.
#include <vector>

#include "platform/core/registry.h"
#include "platform/physics/collision.h"

namespace lifespan {

// Hits as the driver and the inspector show them: point, normal, distance and the
// path of the object hit (null for an empty record). Read-only.
template <>
struct FieldCodec<RaycastHit> {
  static const char* typeName() { return "raycast hit"; }
  static Json write(const RaycastHit& h);
  static std::string read(const Json&, RaycastHit&, FieldContext&) { return "hit records are read-only"; }
};

class FRayCaster : public Component {
 public:
  enum class EFCastType : int32_t { RayCast = 0, BoxCast = 1, SphereCast = 2, CapsuleCast = 3 };
  static constexpr int kMaxContactsLimit = 1000;

  EFCastType CastType = EFCastType::BoxCast;
  QueryTriggerInteraction CollideWithTriggers = QueryTriggerInteraction::Ignore;
  int CollisionMask = 1;
  Vec3 PositionOffset{0, 0, 0};
  Ref<GameObject> PosScaleSpace;
  Vec3 RotationOffset{0, 0, 0};
  Quat rotationOffset{1, 0, 0, 0};
  Ref<GameObject> RotationSpace;
  float MaxDistance = 1;
  Vec3 Direction{0, 0, 1};
  Vec3 HalfExtends{1, 1, 0.1f};
  float Radius = 1;
  bool drawFinish = true;
  bool drawHitNormals = false;
  RaycastHit Hit;
  std::vector<RaycastHit> AllHits;
  int AllHitsCount = 0;

  int maxContacts() const { return MaxContacts_; }
  // Clamped into 1..1000, as every write of the field is.
  void setMaxContacts(int n);

  void User_UpdateCast();
  RaycastHit User_CastAndGet();
  bool User_WasHitting() const { return AllHitsCount > 0; }
  RaycastHit User_GetLastHit() const;
  std::vector<RaycastHit> User_GetLastHits() const;

  Vec3 GetCastOrigin() const;
  Vec3 GetCastScale() const;
  Vec3 GetCastDirection() const;
  Quat GetCastRotation() const;
  float GetCastDistance() const;
  float GetScaler() const;
  Quat GetRotation() const;
  Vec3 GetUpCapsulePointOffset() const;
  // The spaces become the probe's own object.
  void Reset();

  static void bind(ClassBuilder<FRayCaster>& b);

 protected:
  void lateUpdate() override;

 private:
  void draw();
  int MaxContacts_ = 1;
};

LIFESPAN_ENUM(FRayCaster::EFCastType, {"RayCast", 0}, {"BoxCast", 1}, {"SphereCast", 2}, {"CapsuleCast", 3})

}  // namespace lifespan
