/*
 * Derives a cast from the probe's fields and two optional space objects, runs it through the
 * physics world and keeps the outcome. The Get methods compute origin, direction, size and
 * distance afresh from the current transforms on each call, so nothing goes stale when an object
 * moves. User_UpdateCast feeds these values to the physics query: a limit of one contact stores
 * its result in Hit, a higher limit fills AllHits, and both set AllHitsCount. The User_Get methods
 * only read back that stored state, so a cast has to run before them. When the overlay shows the
 * object, lateUpdate casts again and draws the result.
 */
#include "devtools/f_ray_caster.h"

#include <algorithm>

#include "platform/core/gizmos.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace lifespan {

Json FieldCodec<RaycastHit>::write(const RaycastHit& h) {
  Collider* c = h.collider.get();
  // A hit kept after its collider was destroyed is written as null too, because the reference then
  // yields nothing.
  if (!c) return nullptr;
  return {{"point", FieldCodec<Vec3>::write(h.point)},
          {"normal", FieldCodec<Vec3>::write(h.normal)},
          {"distance", h.distance},
          {"collider", c->gameObject().path()}};
}

namespace {
// A vector through an object's rotation and scale (not its position).
Vec3 transformVector(const Transform& t, const Vec3& v) { return glm::mat3(t.localToWorld()) * v; }
}  // namespace

// The lower bound matters to the rest of the class: a limit of 0 or -5 becomes 1, which selects
// the single-hit path, and the buffer size is never zero or negative.
void FRayCaster::setMaxContacts(int n) { MaxContacts_ = std::clamp(n, 1, kMaxContactsLimit); }

void FRayCaster::Reset() {
  PosScaleSpace = Ref<GameObject>(&gameObject());
  RotationSpace = Ref<GameObject>(&gameObject());
}

// Two fields can hold the offset: the Euler angles in RotationOffset win as soon as one of them is
// non-zero, and only when all three are zero does the quaternion rotationOffset apply.
Quat FRayCaster::GetRotation() const {
  if (RotationOffset.x == 0 && RotationOffset.y == 0 && RotationOffset.z == 0) return rotationOffset;
  return quatFromEuler(RotationOffset);
}

// The offset is applied first and the space object's world rotation on top of it. Without a space
// object the offset alone is the world rotation.
Quat FRayCaster::GetCastRotation() const {
  if (GameObject* s = RotationSpace.get()) return s->transform().rotation() * GetRotation();
  return GetRotation();
}

// A zero Direction is returned as it is, since dividing by its length would give NaN. Otherwise
// the result has length 1, so the distance alone sets how far a cast reaches.
Vec3 FRayCaster::GetCastDirection() const {
  const Vec3 d = GetCastRotation() * Direction;
  const float len = glm::length(d);
  return len > 0 ? d / len : d;
}

// The offset is turned and scaled by the space object before it is added: an offset of (0, 0, 1)
// on an unrotated object of scale 2 starts the cast 2 units from its position. Without a space
// object the offset is itself a world position.
Vec3 FRayCaster::GetCastOrigin() const {
  if (GameObject* s = PosScaleSpace.get()) return s->transform().position() + transformVector(s->transform(), PositionOffset);
  return PositionOffset;
}

Vec3 FRayCaster::GetCastScale() const {
  if (GameObject* s = PosScaleSpace.get()) return HalfExtends * s->transform().lossyScale();
  return HalfExtends;
}

// A radius is one number, so an uneven scale is reduced to its largest component: (1, 3, 2) gives
// 3.
float FRayCaster::GetScaler() const {
  GameObject* s = PosScaleSpace.get();
  if (!s) return 1;
  const Vec3 l = s->transform().lossyScale();
  return std::max({l.x, l.y, l.z});
}

// Stretches MaxDistance by the space object's scale along the cast direction. The direction is
// taken into the object's space and brought back with scale, and its new length is the factor:
// with scale (1, 1, 3) and a cast along the object's z, a MaxDistance of 2 becomes 6.
float FRayCaster::GetCastDistance() const {
  GameObject* s = PosScaleSpace.get();
  if (!s) return MaxDistance;
  const Transform& t = s->transform();
  const Vec3 local = t.inverseTransformDirection(GetCastDirection());
  return glm::length(transformVector(t, local)) * MaxDistance;
}

// Half the way between the capsule's two end points, along the cast's own up axis. The space
// object's scale is not in it, so both users multiply it in themselves.
Vec3 FRayCaster::GetUpCapsulePointOffset() const { return GetCastRotation() * Vec3(0, 1, 0) * HalfExtends.y; }

void FRayCaster::User_UpdateCast() {
  PhysicsWorld& world = runtime().system<PhysicsWorld>();
  const Vec3 origin = GetCastOrigin();
  const float distance = GetCastDistance();
  const float radius = Radius * GetScaler();
  Vec3 u = GetUpCapsulePointOffset();
  if (GameObject* s = PosScaleSpace.get()) u *= s->transform().lossyScale();
  const int mask = CollisionMask;
  const auto triggers = CollideWithTriggers;

  // A single contact uses the queries that return an optional hit and leaves AllHits untouched.
  // The other path likewise leaves Hit untouched, so readers must choose by MaxContacts_.
  if (MaxContacts_ == 1) {
    std::optional<RaycastHit> hit;
    switch (CastType) {
      case EFCastType::RayCast: hit = world.raycast(origin, GetCastDirection(), distance, mask, triggers); break;
      case EFCastType::BoxCast:
        hit = world.boxCast(origin, GetCastScale(), GetCastDirection(), GetCastRotation(), distance, mask, triggers);
        break;
      case EFCastType::SphereCast:
        // The sphere cast gets the rotated Direction without normalising it, unlike the other
        // shapes; draw places the sphere's end the same way.
        hit = world.sphereCast(origin, radius, GetCastRotation() * Direction, distance, mask, triggers);
        break;
      case EFCastType::CapsuleCast:
        hit = world.capsuleCast(origin + u, origin - u, radius, GetCastDirection(), distance, mask, triggers);
        break;
    }
    // A miss stores an empty record, so the hit of an earlier cast does not linger.
    Hit = hit ? *hit : RaycastHit{};
    AllHitsCount = hit ? 1 : 0;
    return;
  }
  // Reallocated only when missing or of another length.
  if (AllHits.size() != size_t(MaxContacts_)) AllHits.assign(size_t(MaxContacts_), RaycastHit{});
  else std::fill(AllHits.begin(), AllHits.end(), RaycastHit{});
  // The span points into AllHits, so the vector must keep its size until the query has written its
  // hits. Records past the returned count stay empty from the clearing above.
  std::span<RaycastHit> hits(AllHits);
  switch (CastType) {
    case EFCastType::RayCast:
      AllHitsCount = world.raycastAll(origin, GetCastDirection(), hits, distance, mask, triggers);
      break;
    case EFCastType::BoxCast:
      AllHitsCount =
          world.boxCastAll(origin, GetCastScale(), GetCastDirection(), hits, GetCastRotation(), distance, mask, triggers);
      break;
    case EFCastType::SphereCast:
      AllHitsCount = world.sphereCastAll(origin, radius, GetCastRotation() * Direction, hits, distance, mask, triggers);
      break;
    case EFCastType::CapsuleCast:
      AllHitsCount = world.capsuleCastAll(origin + u, origin - u, radius, GetCastDirection(), hits, distance, mask, triggers);
      break;
  }
}

RaycastHit FRayCaster::User_CastAndGet() {
  User_UpdateCast();
  return User_GetLastHit();
}

// After a miss this is an empty record in either mode. With several contacts it is the first one
// the query wrote; nothing here sorts them by distance.
RaycastHit FRayCaster::User_GetLastHit() const {
  if (MaxContacts_ == 1) return Hit;
  return AllHits.empty() ? RaycastHit{} : AllHits.front();
}

// With a limit of one the list has exactly one record, which is empty after a miss. Otherwise it
// holds only the filled part of the buffer: 3 hits in a buffer of 10 give 3 records.
std::vector<RaycastHit> FRayCaster::User_GetLastHits() const {
  if (MaxContacts_ == 1) return {Hit};
  // Both members are public, so the count is held within 0 and the buffer's size before it is used
  // as an iterator offset.
  const size_t n = std::min(size_t(std::max(AllHitsCount, 0)), AllHits.size());
  return {AllHits.begin(), AllHits.begin() + std::ptrdiff_t(n)};
}

void FRayCaster::lateUpdate() {
  Gizmos* g = runtime().findSystem<Gizmos>();
  if (g && g->shows(gameObject())) draw();
}

// The new cast replaces the stored hits, so while the object is shown, results from earlier in the
// frame are overwritten here.
void FRayCaster::draw() {
  Gizmos& g = runtime().system<Gizmos>();
  User_UpdateCast();
  const Color colour = User_WasHitting() ? Color{1, 0.2f, 0.5f, 0.45f} : Color{0.1f, 1, 0.5f, 0.5f};
  const Color finish{1, 1, 1, 0.1f};
  const Vec3 origin = GetCastOrigin();
  const float distance = GetCastDistance();
  const Vec3 dir = GetCastDirection();
  const Vec3 end = origin + dir * distance;
  const Quat rot = GetCastRotation();
  // Lines along the sweep from the shape's outline at four sides.
  auto sweepLines = [&](const Vec3& a, const Vec3& b) {
    // Each line joins the same outline point at the start and at the end of the sweep; a and b are
    // offsets from the centre already in world space.
    for (const Vec3& side : {a, -a, b, -b}) g.line(origin + side, end + side, colour);
  };
  switch (CastType) {
    case EFCastType::RayCast:
      g.line(origin, end, colour);
      // The end marker grows with the cast to stay visible: a distance of 5 gives a radius of
      // 0.02.
      if (drawFinish) g.wireSphere(end, 0.004f * distance, colour);
      break;
    case EFCastType::BoxCast: {
      const Vec3 half = GetCastScale();
      g.wireBox(origin, half, rot, colour);
      sweepLines(rot * Vec3(half.x, 0, 0), rot * Vec3(0, half.y, 0));
      if (drawFinish) g.wireBox(end, half, rot, finish);
      break;
    }
    case EFCastType::SphereCast: {
      const float r = Radius * GetScaler();
      const Vec3 swept = origin + rot * Direction * distance;
      g.wireSphere(origin, r, colour);
      for (const Vec3& side : {Vec3(r, 0, 0), Vec3(-r, 0, 0), Vec3(0, r, 0), Vec3(0, -r, 0)})
        g.line(origin + side, swept + side, colour);
      if (drawFinish) g.wireSphere(swept, r, finish);
      break;
    }
    case EFCastType::CapsuleCast: {
      const float r = Radius * GetScaler();
      Vec3 u = GetUpCapsulePointOffset();
      if (GameObject* s = PosScaleSpace.get()) u *= s->transform().lossyScale();
      g.wireCapsule(origin + u, origin - u, r, colour);
      sweepLines(u, rot * Vec3(r, 0, 0));
      if (drawFinish) g.wireCapsule(end + u, end - u, r, finish);
      break;
    }
  }
  if (!drawHitNormals || !User_WasHitting()) return;
  const Color normal{0.5f, 0.5f, 0, 0.7f};
  if (MaxContacts_ == 1) {
    g.line(Hit.point, Hit.point + Hit.normal, normal);
    return;
  }
  for (const RaycastHit& h : AllHits) {
    // The buffer is cleared before each cast, so the first record without a collider marks the end
    // of the hits.
    if (!h.collider) break;
    g.line(h.point, h.point + h.normal, normal);
  }
}

// MaxContacts goes through its setter, so values written by name are clamped as well. The hits and
// the computed cast values have a getter only. RotationOffset and rotationOffset are separate
// entries that differ in case alone.
void FRayCaster::bind(ClassBuilder<FRayCaster>& b) {
  using F = FRayCaster;
  b.field("CastType", &F::CastType)
      .field("CollideWithTriggers", &F::CollideWithTriggers)
      .field("CollisionMask", &F::CollisionMask)
      .property("MaxContacts", [](const F& f) { return f.maxContacts(); }, [](F& f, int n) { f.setMaxContacts(n); })
      .field("PositionOffset", &F::PositionOffset)
      .field("PosScaleSpace", &F::PosScaleSpace)
      .field("RotationOffset", &F::RotationOffset)
      .field("rotationOffset", &F::rotationOffset)
      .field("RotationSpace", &F::RotationSpace)
      .field("MaxDistance", &F::MaxDistance)
      .field("Direction", &F::Direction)
      .field("HalfExtends", &F::HalfExtends)
      .field("Radius", &F::Radius)
      .field("drawFinish", &F::drawFinish)
      .field("drawHitNormals", &F::drawHitNormals)
      .property("Hit", [](const F& f) { return f.Hit; })
      .property("AllHits", [](const F& f) { return f.AllHits; })
      .property("AllHitsCount", [](const F& f) { return f.AllHitsCount; })
      .property("castOrigin", [](const F& f) { return f.GetCastOrigin(); })
      .property("castDirection", [](const F& f) { return f.GetCastDirection(); })
      .property("castDistance", [](const F& f) { return f.GetCastDistance(); })
      .property("castScale", [](const F& f) { return f.GetCastScale(); })
      .property("scaler", [](const F& f) { return f.GetScaler(); })
      .op("User_UpdateCast", &F::User_UpdateCast)
      .op("User_CastAndGet", &F::User_CastAndGet)
      .op("User_WasHitting", &F::User_WasHitting)
      .op("User_GetLastHit", &F::User_GetLastHit)
      .op("User_GetLastHits", &F::User_GetLastHits)
      .op("Reset", &F::Reset);
}

LIFESPAN_COMPONENT(FRayCaster)

}  // namespace lifespan
