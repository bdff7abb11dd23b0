#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>

#include "platform/core/byte_hash.h"
#include "platform/core/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"

namespace lifespan {

namespace {

// Bullet's own filter lets a kinematic body meet dynamic ones only, so walls and
// trigger volumes would never see a kinematic runner. Two groups instead: everything
// moving with a rigid body, and everything static. Static never meets static.
constexpr int kMovingGroup = 1;
constexpr int kFixedGroup = 2;
// userIndex of a rigid body's Bullet object; a collider's own object keeps 0.
constexpr int kBodyTag = 1;
constexpr float kMinExtent = 1e-4f;
constexpr float kMaxExtent = 1e5f;
constexpr float kMaxQueryLength = 1e6f;
constexpr float kFriction = 0.6f;
// A parked static collider is taken into the simulated world once a moving object's
// bounds, grown by this much and by its travel over two steps, reach it; it goes back
// after this many steps out of reach. Contacts begin within centimetres, so nothing
// that could touch is ever parked.
constexpr float kWakeMargin = 1.0f;
constexpr uint32_t kLingerSteps = 30;

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

// World pose of an object, in one walk up the hierarchy.
struct Pose {
  Vec3 p{0, 0, 0};
  Quat q{1, 0, 0, 0};
  Vec3 s{1, 1, 1};
  bool operator==(const Pose&) const = default;
};

// A rigid placement (no scale): the world frame of a shape, or its place in a body.
struct Frame {
  Vec3 p{0, 0, 0};
  Quat q{1, 0, 0, 0};
  bool operator==(const Frame&) const = default;
};

// A collider's own settings, compared each step before anything is derived from them.
struct RawShape {
  Vec3 center{0, 0, 0};
  Vec3 size{0, 0, 0};  // box size; sphere (radius, 0, 0); capsule (radius, height, direction)
  bool trigger = false;
  bool operator==(const RawShape&) const = default;
};

// Everything that decides a collider's Bullet shape; any change rebuilds it.
struct ShapeKey {
  ShapeKind kind = ShapeKind::Box;
  Vec3 dims{0, 0, 0};  // box: half extents; sphere: (r, 0, 0); capsule: (r, half segment, axis)
  bool trigger = false;
  bool operator==(const ShapeKey&) const = default;
};

Pose worldPose(const Transform& t) {
  Pose w{t.localPosition(), t.localRotation(), t.localScale()};
  for (const Transform* p = t.parent(); p; p = p->parent()) {
    Quat r = p->localRotation();
    w.p = r * (w.p * p->localScale()) + p->localPosition();
    w.q = r * w.q;
    w.s *= p->localScale();
  }
  // Local rotations are unit already; Bullet renormalises what it is given.
  return w;
}

// The local placements from an object up to the root as of the last sync. Comparing
// them is far cheaper than recomputing world poses for hundreds of still walls, and
// it also notices an object moved to another parent.
constexpr int kChainDepth = 6;
struct Local {
  Vec3 p;
  Quat q;
  Vec3 s;
};
struct Link {
  const Transform* node = nullptr;
  Local local;
};
struct Chain {
  Link link[kChainDepth];
  int depth = -1;  // levels held; -1 for deeper hierarchies, which are always recomputed
};

static_assert(sizeof(Local) == 40, "compared bytewise, so it must have no padding");

Local localOf(const Transform& t) { return {t.localPosition(), t.localRotation(), t.localScale()}; }

enum class ChainChange { None, Moved, Reparented };

// Bitwise, so a value that only changed sign of zero counts as moved; harmless.
ChainChange compare(const Chain& c, const Transform& t) {
  if (c.depth < 0) return ChainChange::Moved;
  ChainChange change = ChainChange::None;
  const Transform* n = &t;
  for (int i = 0; i < c.depth; ++i, n = n->parent()) {
    if (n != c.link[i].node) return ChainChange::Reparented;
    Local now = localOf(*n);
    if (std::memcmp(&now, &c.link[i].local, sizeof(Local)) != 0) change = ChainChange::Moved;
  }
  return n ? ChainChange::Reparented : change;
}

void record(Chain& c, const Transform& t) {
  int i = 0;
  for (const Transform* n = &t; n; n = n->parent(), ++i) {
    if (i == kChainDepth) {
      c.depth = -1;
      return;
    }
    c.link[i] = {n, localOf(*n)};
  }
  c.depth = i;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool finite(const Frame& f) {
  return finite(f.p) && std::isfinite(f.q.x) && std::isfinite(f.q.y) && std::isfinite(f.q.z) && std::isfinite(f.q.w);
}
float extent(float v) { return std::isfinite(v) ? std::clamp(v, kMinExtent, kMaxExtent) : kMinExtent; }

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion bt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
btTransform bt(const Frame& f) { return btTransform(bt(f.q), bt(f.p)); }
Vec3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat quat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// Same sizing rules as the collider classes: box by the lossy scale, sphere by its
// largest axis, capsule height by its own axis and radius by the larger other one.
int capsuleAxis(int direction) { return direction == 0 || direction == 2 ? direction : 1; }

RawShape rawShape(const Collider& c, ShapeKind kind) {
  RawShape r{c.center, {0, 0, 0}, c.isTrigger};
  switch (kind) {
    case ShapeKind::Box: r.size = static_cast<const BoxCollider&>(c).size; break;
    case ShapeKind::Sphere: r.size.x = static_cast<const SphereCollider&>(c).radius; break;
    case ShapeKind::Capsule: {
      auto& cc = static_cast<const CapsuleCollider&>(c);
      r.size = {cc.radius, cc.height, float(cc.direction)};
      break;
    }
  }
  return r;
}

void describe(const Collider& c, ShapeKind kind, const Pose& pose, ShapeKey& key, Frame& frame) {
  Vec3 s = glm::abs(pose.s);
  key.kind = kind;
  key.trigger = c.isTrigger;
  switch (kind) {
    case ShapeKind::Box: {
      Vec3 h = glm::abs(static_cast<const BoxCollider&>(c).size * s) * 0.5f;
      key.dims = {extent(h.x), extent(h.y), extent(h.z)};
      break;
    }
    case ShapeKind::Sphere:
      key.dims = {extent(std::abs(static_cast<const SphereCollider&>(c).radius) * std::max({s.x, s.y, s.z})), 0, 0};
      break;
    case ShapeKind::Capsule: {
      auto& cc = static_cast<const CapsuleCollider&>(c);
      int axis = capsuleAxis(cc.direction);
      float r = extent(std::abs(cc.radius) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]));
      float half = std::abs(cc.height * s[axis]) * 0.5f;
      float segment = std::isfinite(half) ? std::clamp(half - r, 0.0f, kMaxExtent) : 0.0f;
      key.dims = {r, segment, float(axis)};
      break;
    }
  }
  frame.p = pose.p + pose.q * (c.center * pose.s);
  frame.q = pose.q;
}

Frame relativeTo(const Pose& body, const Frame& f) {
  Quat inv = glm::conjugate(glm::normalize(body.q));
  return {inv * (f.p - body.p), glm::normalize(inv * f.q)};
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeKey& key) {
  switch (key.kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(bt(key.dims));
      // Bullet keeps the margin inside the box; thin boxes need a thinner one.
      float smallest = std::min({key.dims.x, key.dims.y, key.dims.z});
      box->setMargin(std::min(0.04f, smallest * 0.5f));
      return box;
    }
    case ShapeKind::Sphere: return std::make_unique<btSphereShape>(key.dims.x);
    case ShapeKind::Capsule:
      switch (int(key.dims.z)) {
        case 0: return std::make_unique<btCapsuleShapeX>(key.dims.x, key.dims.y * 2);
        case 2: return std::make_unique<btCapsuleShapeZ>(key.dims.x, key.dims.y * 2);
        default: return std::make_unique<btCapsuleShape>(key.dims.x, key.dims.y * 2);
      }
  }
  return nullptr;
}

std::optional<ShapeKind> kindOf(const Collider& c) {
  if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKind::Box;
  if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKind::Sphere;
  if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKind::Capsule;
  return std::nullopt;
}

// Bullet's damping scales velocity by (1 - d)^dt; drag is taken as v' = v / (1 + drag dt)
// per step.
float dampingFor(float drag, float dt) {
  if (!(drag > 0) || !(dt > 0)) return 0;
  return std::clamp(1.0f - std::pow(1.0f + drag * dt, -1.0f / dt), 0.0f, 1.0f);
}

float sanitizedMass(float m) { return std::isfinite(m) ? std::max(m, 1e-7f) : 1.0f; }

uint64_t pairKey(SlotId id) { return (uint64_t(id.index) << 32) | id.generation; }

// Slot indices from an object up to its root. Scene hierarchies are shallow, so a
// collider's path mostly fits in place and costs no allocation of its own.
class SlotPath {
 public:
  size_t size() const { return size_; }
  uint32_t operator[](size_t i) const { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }
  void push_back(uint32_t slot) {
    if (size_ < kInPlace) inPlace_[size_] = slot;
    else more_.push_back(slot);
    ++size_;
  }
  void clear() {
    size_ = 0;
    more_.clear();
  }

 private:
  static constexpr size_t kInPlace = 8;
  uint32_t inPlace_[kInPlace] = {};
  std::vector<uint32_t> more_;
  size_t size_ = 0;
};

// What a Bullet shape is made from; the trigger flag belongs to the object, not the shape.
struct ShapeDims {
  uint32_t bits[4];
  bool operator==(const ShapeDims&) const = default;
};
ShapeDims dimsOf(const ShapeKey& key) {
  ShapeDims d{{uint32_t(key.kind), 0, 0, 0}};
  std::memcpy(&d.bits[1], &key.dims, sizeof(float) * 3);
  return d;
}
struct ShapeDimsHash {
  size_t operator()(const ShapeDims& d) const {
    ByteHash h;
    h.value(d.bits);
    return size_t(h.h);
  }
};

}  // namespace

// ---- the world's records

struct PhysicsWorld::Impl {
  struct Body;

  // One per enabled collider.
  struct Entry {
    Collider* collider = nullptr;
    ShapeKind kind = ShapeKind::Box;
    Body* body = nullptr;  // the rigid body it moves with; nullptr: static
    bool attached = false;
    // Shared with every collider of the same shape and size (see shapeFor).
    std::shared_ptr<btCollisionShape> shape;
    // Static colliders and triggers have their own object; solid colliders of a body
    // are children of its compound shape instead.
    // Held in place: a scene load makes thousands, one allocation each saved.
    std::optional<btCollisionObject> object;
    ShapeKey key;
    Frame frame;  // world frame of the own object, or the place in the body
    // Inputs as of the last sync: nothing is derived again while they hold.
    Chain chain;
    RawShape raw;
    bool badPoseLogged = false;
    // Static colliders wait in the parked world, which is never stepped, until
    // something moving comes near; `live` is set while the object is in the simulated
    // world (always, for one riding on a body).
    bool live = false;
    uint32_t nearStep = 0;     // last step a moving object was within reach
    uint32_t checkedSync = 0;  // last sync that re-read it
    size_t awakeAt = 0;        // index in `awake` while live and static
    uint32_t objectSlot = 0;   // of its object, for collidersOn
    size_t listedAt = 0;       // index in `entries`
    // Slots of its object and every object above it when last counted in collidersBelow.
    SlotPath countedOn;
  };

  // One per enabled rigid body.
  struct Body {
    Rigidbody* rb = nullptr;
    int depth = 0;  // in the hierarchy; parents are written back before children
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<Entry*> children;  // in compound order
    bool rebuild = true;
    bool kinematic = false;
    Pose written;          // the object's pose as last synced or written back
    Vec3 lastStepPos{0, 0, 0};
    Vec3 stepVelocity{0, 0, 0};  // linear velocity going into the last step
    // Settings as applied to Bullet.
    float mass = -1, drag = -1, angularDrag = -1, dampingDt = -1;
    bool useGravity = true, freezeRotation = false;
  };

  // A touching or overlapping collider pair, ordered by slot.
  struct Pair {
    uint64_t ka = 0, kb = 0;
    Ref<Collider> a, b;
    int manifold = -1;
    bool aIsBody0 = true;
    bool trigger = false;
  };

  struct Notice {
    Ref<Collider> a, b;
    bool trigger = false;
    bool enter = true;
    std::vector<ContactPoint> contacts;  // as seen from a
    Vec3 va{0, 0, 0}, vb{0, 0, 0};
  };

  struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
          !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
      // A body's triggers ride along with it and never meet the body itself.
      const void* o0 = owner(static_cast<const btCollisionObject*>(p0->m_clientObject));
      const void* o1 = owner(static_cast<const btCollisionObject*>(p1->m_clientObject));
      return !o0 || o0 != o1;
    }
    static const void* owner(const btCollisionObject* o) {
      if (o->getUserIndex() == kBodyTag) return o->getUserPointer();
      auto* e = static_cast<const Entry*>(o->getUserPointer());
      return e ? e->body : nullptr;
    }
  };

  explicit Impl(Runtime& r) : rt(r) {
    // The parked world is only ever queried: a scene load's colliders go into its tree
    // without a search for pairs each, and never migrate between Bullet's two trees.
    parkedBroadphase.m_deferedcollide = true;
    world.setGravity(bt(gravity));
    // Sleeping static objects keep their bounds; Bullet would otherwise recompute
    // every object's bounds each step.
    world.setForceUpdateAllAabbs(false);
    world.getPairCache()->setOverlapFilterCallback(&filter);
    queryObject.setCollisionShape(&querySphere);
  }

  ~Impl() {
    world.getPairCache()->setOverlapFilterCallback(nullptr);
    for (auto& e : entries)
      if (e->object) home(*e).removeCollisionObject(&*e->object);
    for (auto& b : bodies)
      if (b->body) world.removeRigidBody(b->body.get());
  }

  // Bullet's default pools hold 4,096 contact manifolds and as many pair algorithms,
  // some 4.5 MB written at start-up; a run has a few dozen pairs in contact, and past
  // its pool Bullet takes more from the heap.
  static btDefaultCollisionConstructionInfo pools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
  }

  Runtime& rt;
  btDefaultCollisionConfiguration config{pools()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Static colliders out of reach of anything moving: Bullet's step, island and
  // broadphase passes walk only what is in `world`, so these cost nothing per step.
  btDbvtBroadphase parkedBroadphase;
  btCollisionWorld parked{&dispatcher, &parkedBroadphase, &config};
  PairFilter filter;
  btEmptyShape emptyShape;
  btSphereShape querySphere{1};
  btCollisionObject queryObject;
  Vec3 gravity{0, -9.81f, 0};

  // Before the entries, which hold its shapes, so it is still there as they go.
  std::unordered_map<ShapeDims, std::weak_ptr<btCollisionShape>, ShapeDimsHash> shapes;
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<std::unique_ptr<Body>> bodies;  // by depth
  // The entry of each collider by its slot index (null for other components): a load
  // looks thousands up without hashing or a node each.
  std::vector<Entry*> entryAt;
  // Entries per object, by slot index: a moved subtree is mostly objects without any.
  std::vector<uint32_t> collidersOn;
  // Entries on or below each object, by slot index, so the walk down a moved subtree
  // (the runner's model, its bones) skips branches without a collider at all.
  std::vector<uint32_t> collidersBelow;
  std::vector<Entry*> riders;  // triggers with their own object on a rigid body
  std::vector<Entry*> awake;   // static colliders taken into the simulated world
  std::vector<Entry*> near;    // found by the last reach query
  std::vector<Ref<GameObject>> movedObjects;
  uint32_t stepCount = 0;
  uint32_t syncCount = 0;

  std::unordered_map<const Rigidbody*, Body*> bodyOf;
  std::vector<Ref<Collider>> pendingColliders;
  std::vector<Ref<Rigidbody>> pendingBodies;
  float stepDt = 0;         // length of the step being taken, 0 outside one
  bool dirty = false;       // something waits in flush()
  bool reclassify = false;  // rigid bodies came or went: colliders may change owner

  std::vector<Entry*> stale;  // colliders whose shape changed during a sync
  // Static colliders joining together go into the parked tree in one go, once set up.
  static constexpr size_t kBulkParking = 64;
  bool parkingInBulk = false;
  std::vector<Entry*> toPark;
  std::vector<Pair> previous, current;
  std::vector<size_t> began, ended;

  // ---- membership

  Entry* entryOf(const Component& c) const {
    uint32_t slot = c.slotId().index;
    Entry* e = slot < entryAt.size() ? entryAt[slot] : nullptr;
    return e && e->collider == &c ? e : nullptr;
  }

  Body* bodyFor(const Collider& c) {
    // Every running rigid body has been taken in before any collider looks for one, so
    // with none there is nothing to find up the hierarchy.
    if (bodyOf.empty()) return nullptr;
    Rigidbody* rb = c.attachedRigidbody();
    if (!rb) return nullptr;
    auto it = bodyOf.find(rb);
    return it != bodyOf.end() ? it->second : addBody(*rb);
  }

  Body* addBody(Rigidbody& rb) {
    auto b = std::make_unique<Body>();
    b->rb = &rb;
    for (const Transform* t = rb.transform().parent(); t; t = t->parent()) ++b->depth;
    Body* raw = b.get();
    auto at = std::upper_bound(bodies.begin(), bodies.end(), raw->depth,
                               [](int d, const std::unique_ptr<Body>& x) { return d < x->depth; });
    bodies.insert(at, std::move(b));
    bodyOf[&rb] = raw;
    dirty = reclassify = true;
    return raw;
  }

  void removeBody(Rigidbody& rb) {
    auto it = bodyOf.find(&rb);
    if (it == bodyOf.end()) return;
    Body* b = it->second;
    bodyOf.erase(it);
    if (b->body) world.removeRigidBody(b->body.get());
    // Its colliders wait for the next flush to find their new owner (or none).
    for (auto& e : entries)
      if (e->body == b) {
        if (e->object) {
          world.removeCollisionObject(&*e->object);
          std::erase(riders, e.get());
        }
        e->object.reset();
        e->live = false;
        e->body = nullptr;
        e->attached = false;
      }
    b->children.clear();
    auto pos = std::find_if(bodies.begin(), bodies.end(), [b](const std::unique_ptr<Body>& x) { return x.get() == b; });
    bodies.erase(pos);
    dirty = reclassify = true;
  }

  void addEntry(Collider& c) {
    auto kind = kindOf(c);
    if (!kind) {
      Log::warning("Physics: collider '" + std::string(c.className()) + "' on '" + c.gameObject().path() +
                   "' has no shape the world knows; ignored");
      return;
    }
    auto e = std::make_unique<Entry>();
    e->collider = &c;
    e->kind = *kind;
    e->objectSlot = c.gameObject().slotId().index;
    if (e->objectSlot >= collidersOn.size()) collidersOn.resize(e->objectSlot + 1);
    ++collidersOn[e->objectSlot];
    countAncestry(*e);
    Entry* raw = e.get();
    raw->listedAt = entries.size();
    entries.push_back(std::move(e));
    uint32_t slot = c.slotId().index;
    if (slot >= entryAt.size()) entryAt.resize(slot + 1);
    entryAt[slot] = raw;
    attach(*raw, bodyFor(c));
  }

  void removeEntry(Collider& c) {
    Entry* e = entryOf(c);
    if (!e) return;
    entryAt[c.slotId().index] = nullptr;
    --collidersOn[e->objectSlot];
    uncount(*e);
    detach(*e);
    // The last entry fills the hole: a scene's teardown removes thousands.
    size_t at = e->listedAt;
    std::swap(entries[at], entries.back());
    entries[at]->listedAt = at;
    entries.pop_back();
  }

  void attach(Entry& e, Body* body) {
    Collider& c = *e.collider;
    Pose pose = worldPose(c.transform());
    Frame frame;
    describe(c, e.kind, pose, e.key, frame);
    record(e.chain, c.transform());
    e.raw = rawShape(c, e.kind);
    e.checkedSync = syncCount;  // just read whole: moves listed before now are in
    e.shape = shapeFor(e.key);
    e.body = body;
    e.attached = true;
    if (body && !e.key.trigger) {
      e.frame = relativeTo(worldPose(body->rb->transform()), frame);
      body->children.push_back(&e);
      body->rebuild = true;
      dirty = true;
      return;
    }
    e.frame = frame;
    e.object.emplace();
    btCollisionObject& o = *e.object;
    o.setCollisionShape(e.shape.get());
    o.setWorldTransform(bt(finite(frame) ? frame : Frame{}));
    o.setUserPointer(&e);
    o.setFriction(kFriction);
    int response = e.key.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (body) {
      // A trigger riding on a rigid body: placed from its transform before each step.
      o.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | response);
      o.setActivationState(DISABLE_DEACTIVATION);
      world.addCollisionObject(&o, kMovingGroup, kMovingGroup | kFixedGroup);
      e.live = true;
      riders.push_back(&e);
    } else {
      o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | response);
      // Asleep wherever it is: Bullet then neither moves it nor recomputes its bounds.
      o.setActivationState(ISLAND_SLEEPING);
      e.live = false;
      if (parkingInBulk) toPark.push_back(&e);
      else parked.addCollisionObject(&o, kFixedGroup, kMovingGroup);
    }
  }

  // Bullet's tree takes one leaf at a time and never rebalances while only queried, so
  // a load's walls inserted in scene order (rows along the road) make a deep, lopsided
  // tree: each insertion walks most of it, and so does every query. Inserted spread out
  // instead (along a space-filling curve, the middle of each run first), it comes out
  // about balanced.
  void parkInBulk() {
    parkingInBulk = false;
    if (toPark.size() < kBulkParking) {
      for (Entry* e : toPark) parked.addCollisionObject(&*e->object, kFixedGroup, kMovingGroup);
      toPark.clear();
      return;
    }
    struct Placed {
      uint64_t code;
      Entry* entry;
    };
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (Entry* e : toPark) {
      const btVector3& p = e->object->getWorldTransform().getOrigin();
      lo.setMin(p);
      hi.setMax(p);
    }
    btVector3 span = hi - lo;
    auto cell = [](btScalar v, btScalar from, btScalar size) {
      // 21 bits per axis fill the 63 bits of a Morton code.
      btScalar t = size > 0 ? (v - from) / size : 0;
      return uint64_t(std::clamp(t, btScalar(0), btScalar(1)) * btScalar((1 << 21) - 1));
    };
    auto spread = [](uint64_t x) {  // puts two zero bits between the low 21 bits of x
      x &= 0x1fffff;
      x = (x | x << 32) & 0x1f00000000ffffull;
      x = (x | x << 16) & 0x1f0000ff0000ffull;
      x = (x | x << 8) & 0x100f00f00f00f00full;
      x = (x | x << 4) & 0x10c30c30c30c30c3ull;
      x = (x | x << 2) & 0x1249249249249249ull;
      return x;
    };
    std::vector<Placed> placed;
    placed.reserve(toPark.size());
    for (Entry* e : toPark) {
      const btVector3& p = e->object->getWorldTransform().getOrigin();
      uint64_t code = spread(cell(p.x(), lo.x(), span.x())) | spread(cell(p.y(), lo.y(), span.y())) << 1 |
                      spread(cell(p.z(), lo.z(), span.z())) << 2;
      placed.push_back({code, e});
    }
    // Ties keep the scene's order, so a load always builds the same tree.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.code < b.code; });
    // Breadth first over halves of the sorted run: every level of the tree is laid out
    // across the whole scene before the next one refines it.
    std::vector<std::pair<size_t, size_t>> runs{{0, placed.size()}};
    for (size_t next = 0; next < runs.size(); ++next) {
      auto [from, to] = runs[next];
      size_t mid = from + (to - from) / 2;
      parked.addCollisionObject(&*placed[mid].entry->object, kFixedGroup, kMovingGroup);
      if (from < mid) runs.push_back({from, mid});
      if (mid + 1 < to) runs.push_back({mid + 1, to});
    }
    toPark.clear();
  }

  // Colliders of one shape and size share one Bullet shape: a load's thousand walls of
  // the same size make one. Bullet only reads shapes, and each one goes when its last
  // collider lets go of it.
  std::shared_ptr<btCollisionShape> shapeFor(const ShapeKey& key) {
    ShapeDims dims = dimsOf(key);
    if (auto it = shapes.find(dims); it != shapes.end())
      if (auto shared = it->second.lock()) return shared;
    std::shared_ptr<btCollisionShape> shape(makeShape(key).release(), [this, dims](btCollisionShape* s) {
      auto it = shapes.find(dims);
      if (it != shapes.end() && it->second.expired()) shapes.erase(it);
      delete s;
    });
    shapes[dims] = shape;
    return shape;
  }

  btCollisionWorld& home(const Entry& e) { return e.live ? static_cast<btCollisionWorld&>(world) : parked; }

  void wake(Entry& e) {
    btCollisionObject& o = *e.object;
    parked.removeCollisionObject(&o);
    world.addCollisionObject(&o, kFixedGroup, kMovingGroup);
    e.live = true;
    e.awakeAt = awake.size();
    awake.push_back(&e);
  }

  void unlistAwake(Entry& e) {
    Entry* last = awake.back();
    awake[e.awakeAt] = last;
    last->awakeAt = e.awakeAt;
    awake.pop_back();
  }

  void park(Entry& e) {
    unlistAwake(e);
    btCollisionObject& o = *e.object;
    world.removeCollisionObject(&o);
    parked.addCollisionObject(&o, kFixedGroup, kMovingGroup);
    e.live = false;
  }

  // Bounds of a moving Bullet object, grown by what it can travel before the next check.
  void reachOf(const btCollisionObject& o, const Vec3& velocity, const Vec3& spin, float dt, btVector3& lo,
               btVector3& hi) const {
    o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
    float radius = (hi - lo).length() * 0.5f;
    float travel = (glm::length(velocity) + glm::length(spin) * radius) * dt * 2;
    float grow = kWakeMargin + (std::isfinite(travel) ? std::min(travel, kMaxExtent) : kMaxExtent);
    lo -= btVector3(grow, grow, grow);
    hi += btVector3(grow, grow, grow);
  }

  // Takes parked colliders near anything moving into the simulated world, and parks
  // those that nothing has come near for a while.
  void wakeNearby(float dt) {
    ++stepCount;
    struct Finder : btBroadphaseAabbCallback {
      std::vector<Entry*>& out;
      explicit Finder(std::vector<Entry*>& o) : out(o) {}
      bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (auto* e = static_cast<Entry*>(o->getUserPointer())) out.push_back(e);
        return true;
      }
    };
    near.clear();
    Finder finder(near);
    btVector3 lo, hi;
    for (auto& bp : bodies) {
      Body& b = *bp;
      // A body without solid colliders meets nothing itself; its triggers follow.
      if (b.children.empty()) continue;
      Vec3 v = b.kinematic ? b.stepVelocity : vec(b.body->getLinearVelocity());
      reachOf(*b.body, v, vec(b.body->getAngularVelocity()), dt, lo, hi);
      parkedBroadphase.aabbTest(lo, hi, finder);
      for (Entry* e : awake) touchIfNear(*e, lo, hi);
    }
    for (Entry* r : riders) {
      Body& b = *r->body;
      Vec3 v = b.kinematic ? b.stepVelocity : vec(b.body->getLinearVelocity());
      reachOf(*r->object, v, vec(b.body->getAngularVelocity()), dt, lo, hi);
      parkedBroadphase.aabbTest(lo, hi, finder);
      for (Entry* e : awake) touchIfNear(*e, lo, hi);
    }
    for (Entry* e : near) {
      e->nearStep = stepCount;
      if (!e->live) wake(*e);
    }
    for (size_t i = awake.size(); i-- > 0;)
      if (stepCount - awake[i]->nearStep > kLingerSteps) park(*awake[i]);
  }

  void touchIfNear(Entry& e, const btVector3& lo, const btVector3& hi) const {
    const btBroadphaseProxy* p = e.object->getBroadphaseHandle();
    if (p && TestAabbAgainstAabb2(lo, hi, p->m_aabbMin, p->m_aabbMax)) e.nearStep = stepCount;
  }

  void detach(Entry& e) {
    if (!e.attached) return;
    if (e.object) {
      if (e.body) std::erase(riders, &e);
      else if (e.live) unlistAwake(e);
      home(e).removeCollisionObject(&*e.object);
      e.object.reset();
      e.live = false;
    } else if (Body* b = e.body) {
      std::erase(b->children, &e);
      // The compound still points at this shape; it must not outlive it.
      rebuildBody(*b);
    }
    e.body = nullptr;
    e.attached = false;
  }

  // Takes joined colliders and bodies into the world and settles who moves with whom.
  void flush() {
    if (!dirty) return;
    dirty = false;
    for (auto& r : pendingBodies)
      if (Rigidbody* rb = r.get(); rb && rb->isActiveAndEnabled() && !bodyOf.count(rb)) addBody(*rb);
    pendingBodies.clear();
    if (reclassify) {
      reclassify = false;
      for (auto& e : entries) {
        Body* want = bodyFor(*e->collider);
        if (e->attached && e->body == want) continue;
        detach(*e);
        attach(*e, want);
      }
    }
    parkingInBulk = true;
    for (auto& r : pendingColliders)
      if (Collider* c = r.get(); c && c->isActiveAndEnabled() && !entryOf(*c)) addEntry(*c);
    pendingColliders.clear();
    parkInBulk();
    for (auto& b : bodies)
      if (b->rebuild) rebuildBody(*b);
  }

  // (Re)makes a body's Bullet object from its children, keeping its motion.
  void rebuildBody(Body& b) {
    Rigidbody& rb = *b.rb;
    btTransform xf;
    btVector3 lin, ang;
    if (b.body) {
      xf = b.body->getWorldTransform();
      lin = b.body->getLinearVelocity();
      ang = b.body->getAngularVelocity();
      world.removeRigidBody(b.body.get());
    } else {
      Pose p = worldPose(rb.transform());
      xf = bt(Frame{p.p, p.q});
      lin = bt(rb.velocity_);
      ang = bt(rb.angularVelocity_);
      b.written = p;
      b.lastStepPos = p.p;
    }
    // A dynamic tree only pays off for many children.
    auto compound = std::make_unique<btCompoundShape>(b.children.size() > 8, int(b.children.size()));
    for (Entry* e : b.children) compound->addChildShape(bt(e->frame), e->shape.get());
    btCollisionShape* shape = b.children.empty() ? static_cast<btCollisionShape*>(&emptyShape) : compound.get();
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape);
    info.m_startWorldTransform = xf;
    info.m_friction = kFriction;
    auto body = std::make_unique<btRigidBody>(info);
    body->setUserPointer(&b);
    body->setUserIndex(kBodyTag);
    // The old body refers to the old compound: drop it first.
    b.body = std::move(body);
    b.compound = std::move(compound);
    b.kinematic = rb.isKinematic;
    applySettings(b, true);
    if (!b.kinematic) {
      b.body->setLinearVelocity(lin);
      b.body->setAngularVelocity(rb.freezeRotation ? btVector3(0, 0, 0) : ang);
    }
    // A body without solid colliders still moves but meets nothing.
    bool solid = !b.children.empty();
    world.addRigidBody(b.body.get(), solid ? kMovingGroup : 0, solid ? kMovingGroup | kFixedGroup : 0);
    if (b.kinematic) b.body->forceActivationState(DISABLE_DEACTIVATION);
    else applyGravity(b);
    b.rebuild = false;
  }

  void applySettings(Body& b, bool force) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (b.kinematic) {
      if (!force) return;
      body.setMassProps(0, btVector3(0, 0, 0));
      // Without the static flag Bullet keeps it on its list of moving bodies.
      body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                             btCollisionObject::CF_KINEMATIC_OBJECT);
      return;
    }
    // Damping is set per step length; between steps the engine's step is the best guess.
    float dt = stepDt > 0 ? stepDt : rt.time().fixedDeltaTime;
    if (force || rb.mass != b.mass) {
      float m = sanitizedMass(rb.mass);
      btVector3 inertia(0, 0, 0);
      if (!b.children.empty()) b.compound->calculateLocalInertia(m, inertia);
      else inertia = btVector3(1, 1, 1) * (0.1f * m);  // a ball of half a metre
      body.setMassProps(m, inertia);
      body.updateInertiaTensor();
      b.mass = rb.mass;
    }
    if (force || rb.drag != b.drag || rb.angularDrag != b.angularDrag || dt != b.dampingDt) {
      body.setDamping(dampingFor(rb.drag, dt), dampingFor(rb.angularDrag, dt));
      b.drag = rb.drag;
      b.angularDrag = rb.angularDrag;
      b.dampingDt = dt;
    }
    if (force || rb.freezeRotation != b.freezeRotation) {
      body.setAngularFactor(rb.freezeRotation ? 0 : 1);
      if (rb.freezeRotation) body.setAngularVelocity(btVector3(0, 0, 0));
      b.freezeRotation = rb.freezeRotation;
    }
    if (!force && rb.useGravity != b.useGravity) applyGravity(b);
  }

  void applyGravity(Body& b) {
    btRigidBody& body = *b.body;
    bool on = b.rb->useGravity;
    body.setFlags(on ? body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY : body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(on ? bt(gravity) : btVector3(0, 0, 0));
    b.useGravity = on;
    body.activate(true);
  }

  // ---- per step

  // Pushes moved transforms, changed settings and game-set velocities into Bullet.
  void sync(float dt) {
    stepDt = dt;
    ++syncCount;
    flush();
    stale.clear();
    for (auto& bp : bodies) {
      Body& b = *bp;
      Rigidbody& rb = *b.rb;
      if (rb.isKinematic != b.kinematic) rebuildBody(b);
      else applySettings(b, false);
      btRigidBody& body = *b.body;
      Pose pose = worldPose(rb.transform());
      if (!(pose == b.written) && finite(Frame{pose.p, pose.q})) {
        body.setWorldTransform(bt(Frame{pose.p, pose.q}));
        // A dynamic body moved by game code jumps there; a kinematic one travels
        // there during the step, which gives it its velocity.
        if (!b.kinematic) {
          body.setInterpolationWorldTransform(body.getWorldTransform());
          body.activate(true);
        }
        world.updateSingleAabb(&body);
        b.written = pose;
      }
      if (!b.kinematic) {
        if (rb.velocityChanged_) {
          body.setLinearVelocity(bt(rb.velocity_));
          body.setAngularVelocity(rb.freezeRotation ? btVector3(0, 0, 0) : bt(rb.angularVelocity_));
          rb.velocityChanged_ = false;
          body.activate(true);
        }
        if (rb.force_ != Vec3(0)) {
          body.applyCentralForce(bt(rb.force_));
          body.activate(true);
          rb.force_ = Vec3(0);
        }
        if (rb.wake_) body.activate(true);
      }
      rb.wake_ = false;
      if (stepDt > 0) {
        b.stepVelocity = b.kinematic ? (pose.p - b.lastStepPos) / stepDt : vec(body.getLinearVelocity());
        b.lastStepPos = pose.p;
      }
      // Colliders on child objects may move within the body, and any may change size.
      bool moved = false;
      for (size_t i = 0; i < b.children.size(); ++i) {
        Entry& e = *b.children[i];
        Collider& c = *e.collider;
        ChainChange change = compare(e.chain, c.transform());
        RawShape raw = rawShape(c, e.kind);
        if (change == ChainChange::None && raw == e.raw) continue;
        if (change == ChainChange::Reparented) dirty = reclassify = true;
        record(e.chain, c.transform());
        e.raw = raw;
        Pose cp = &c.gameObject() == &rb.gameObject() ? pose : worldPose(c.transform());
        ShapeKey key;
        Frame frame;
        describe(c, e.kind, cp, key, frame);
        frame = relativeTo(pose, frame);
        if (!(key == e.key)) {
          stale.push_back(&e);
        } else if (!(frame == e.frame) && finite(frame)) {
          e.frame = frame;
          b.compound->updateChildTransform(int(i), bt(frame), false);
          moved = true;
        }
      }
      if (moved) {
        b.compound->recalculateLocalAabb();
        world.updateSingleAabb(&body);
      }
    }
    // Triggers riding on bodies move with them; static colliders only when their
    // object or one above it was moved.
    for (Entry* e : riders) resync(*e);
    rt.takeMovedObjects(movedObjects);
    for (const Ref<GameObject>& r : movedObjects)
      if (GameObject* g = r.get()) resyncBelow(*g);
    for (Entry* e : stale) {
      Body* owner = e->body;
      detach(*e);
      attach(*e, owner);
    }
    flush();
  }

  // Re-reads one collider with its own Bullet object: pose and shape.
  void resync(Entry& e) {
    const Transform& t = e.collider->transform();
    ChainChange change = compare(e.chain, t);
    RawShape raw = rawShape(*e.collider, e.kind);
    if (change == ChainChange::None && raw == e.raw) return;
    // Moved under another parent: it may now belong to a rigid body, or leave one.
    if (change == ChainChange::Reparented) dirty = reclassify = true;
    record(e.chain, t);
    e.raw = raw;
    ShapeKey key;
    Frame frame;
    describe(*e.collider, e.kind, worldPose(t), key, frame);
    if (!(key == e.key)) {
      stale.push_back(&e);
    } else if (!(frame == e.frame)) {
      if (!finite(frame)) {
        if (!e.badPoseLogged)
          Log::error("Physics: '" + e.collider->gameObject().path() + "' has a non-finite pose; its collider stays put");
        e.badPoseLogged = true;
        return;
      }
      e.frame = frame;
      e.object->setWorldTransform(bt(frame));
      home(e).updateSingleAabb(&*e.object);
    }
  }

  void countAncestry(Entry& e) {
    for (const Transform* n = &e.collider->transform(); n; n = n->parent()) {
      uint32_t slot = n->gameObject().slotId().index;
      if (slot >= collidersBelow.size()) collidersBelow.resize(slot + 1);
      ++collidersBelow[slot];
      e.countedOn.push_back(slot);
    }
  }
  void uncount(Entry& e) {
    for (size_t i = 0; i < e.countedOn.size(); ++i) --collidersBelow[e.countedOn[i]];
    e.countedOn.clear();
  }
  // After a re-parent of the collider's object or one above it. Whatever was re-parented
  // is on the moved list, and the path from it down here was counted, so the walk that
  // finds this entry gets here before any count is stale.
  void recountIfReparented(Entry& e) {
    size_t i = 0;
    const Transform* n = &e.collider->transform();
    for (; n && i < e.countedOn.size(); n = n->parent(), ++i)
      if (n->gameObject().slotId().index != e.countedOn[i]) break;
    if (!n && i == e.countedOn.size()) return;
    uncount(e);
    countAncestry(e);
  }

  // Every static collider on g or below it, each once per sync.
  void resyncBelow(GameObject& g) {
    uint32_t slot = g.slotId().index;
    if (slot >= collidersBelow.size() || collidersBelow[slot] == 0) return;
    if (slot < collidersOn.size() && collidersOn[slot] > 0)
      for (auto& c : g.components()) {
        Entry* found = entryOf(*c);
        if (!found) continue;
        Entry& e = *found;
        recountIfReparented(e);
        if (!e.object || e.body || e.checkedSync == syncCount) continue;
        e.checkedSync = syncCount;
        resync(e);
      }
    Transform& t = g.transform();
    for (int i = 0, n = t.childCount(); i < n; ++i) resyncBelow(t.child(i)->gameObject());
  }

  // Dynamic bodies that moved hand their pose back to their objects.
  void writeBack() {
    for (auto& bp : bodies) {
      Body& b = *bp;
      Rigidbody& rb = *b.rb;
      btRigidBody& body = *b.body;
      if (!b.kinematic && body.isActive()) {
        const btTransform& xf = body.getWorldTransform();
        rb.transform().setPosition(vec(xf.getOrigin()));
        rb.transform().setRotation(quat(xf.getRotation()));
        b.written = worldPose(rb.transform());
      }
      rb.velocity_ = vec(body.getLinearVelocity());
      rb.angularVelocity_ = vec(body.getAngularVelocity());
      rb.sleeping_ = !b.kinematic && !body.isActive();
    }
  }

  Entry* entryFor(const btCollisionObject* o, int child) const {
    if (!o) return nullptr;
    if (o->getUserIndex() == kBodyTag) {
      auto* b = static_cast<const Body*>(o->getUserPointer());
      if (child >= 0 && size_t(child) < b->children.size()) return b->children[size_t(child)];
      return b->children.size() == 1 ? b->children[0] : nullptr;
    }
    return static_cast<Entry*>(o->getUserPointer());
  }

  Vec3 velocityOf(const Collider& c) const {
    if (Entry* e = entryOf(c); e && e->body) return e->body->stepVelocity;
    Rigidbody* rb = c.attachedRigidbody();
    return rb ? rb->velocity() : Vec3(0);
  }

  // Finds the pairs that began and ended in this step and tells both sides.
  void report() {
    current.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if (m->getNumContacts() == 0) continue;
      const btManifoldPoint& pt = m->getContactPoint(0);
      Entry* e0 = entryFor(m->getBody0(), pt.m_index0);
      Entry* e1 = entryFor(m->getBody1(), pt.m_index1);
      if (!e0 || !e1 || e0 == e1) continue;
      uint64_t k0 = pairKey(e0->collider->slotId()), k1 = pairKey(e1->collider->slotId());
      bool swap = k1 < k0;
      Pair p;
      p.ka = swap ? k1 : k0;
      p.kb = swap ? k0 : k1;
      p.a = Ref<Collider>(swap ? e1->collider : e0->collider);
      p.b = Ref<Collider>(swap ? e0->collider : e1->collider);
      p.manifold = i;
      p.aIsBody0 = !swap;
      p.trigger = e0->key.trigger || e1->key.trigger;
      current.push_back(std::move(p));
    }
    auto less = [](const Pair& x, const Pair& y) { return x.ka != y.ka ? x.ka < y.ka : x.kb < y.kb; };
    auto same = [](const Pair& x, const Pair& y) { return x.ka == y.ka && x.kb == y.kb; };
    std::sort(current.begin(), current.end(), less);
    current.erase(std::unique(current.begin(), current.end(), same), current.end());

    began.clear();
    ended.clear();
    size_t i = 0, j = 0;
    while (i < current.size() || j < previous.size()) {
      if (j == previous.size() || (i < current.size() && less(current[i], previous[j]))) began.push_back(i++);
      else if (i == current.size() || less(previous[j], current[i])) ended.push_back(j++);
      else ++i, ++j;
    }
    if (began.empty() && ended.empty()) {
      previous.swap(current);
      return;
    }

    // Everything handlers need is copied out first: they may destroy objects, change
    // colliders or load a scene.
    std::vector<Notice> notices;
    notices.reserve(began.size() + ended.size());
    for (size_t k : ended) {
      const Pair& p = previous[k];
      Collider* a = p.a.get();
      Collider* b = p.b.get();
      // A collider that is gone has nothing left to hand over.
      if (!a || !b) continue;
      notices.push_back({p.a, p.b, p.trigger, false, {}, velocityOf(*a), velocityOf(*b)});
    }
    for (size_t k : began) {
      const Pair& p = current[k];
      Notice note{p.a, p.b, p.trigger, true, {}, velocityOf(*p.a), velocityOf(*p.b)};
      if (!p.trigger) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(p.manifold);
        for (int c = 0; c < m->getNumContacts(); ++c) {
          const btManifoldPoint& pt = m->getContactPoint(c);
          // Bullet's normal points from body 1 towards body 0.
          Vec3 normal = vec(pt.m_normalWorldOnB);
          note.contacts.push_back({(vec(pt.getPositionWorldOnA()) + vec(pt.getPositionWorldOnB())) * 0.5f,
                                   p.aIsBody0 ? normal : -normal, pt.getDistance()});
        }
      }
      notices.push_back(std::move(note));
    }
    previous.swap(current);

    for (Notice& note : notices) {
      deliver(note, note.a, note.b, note.vb - note.va);
      for (ContactPoint& c : note.contacts) c.normal = -c.normal;
      deliver(note, note.b, note.a, note.va - note.vb);
    }
  }

  // Tells every running component of `self`'s object (and of its body's object, when
  // that is another one) about `other`.
  static void deliver(const Notice& note, const Ref<Collider>& self, const Ref<Collider>& other, Vec3 relative) {
    Collider* s = self.get();
    Collider* o = other.get();
    if (!s || !o) return;
    Collision collision;
    if (!note.trigger) {
      collision.gameObject = Ref<GameObject>(&o->gameObject());
      collision.rigidbody = Ref<Rigidbody>(o->attachedRigidbody());
      collision.otherTag = o->gameObject().tag();
      collision.contacts = note.contacts;
      collision.relativeVelocity = relative;
    }
    Ref<GameObject> receivers[2] = {Ref<GameObject>(&s->gameObject()), {}};
    if (Rigidbody* rb = s->attachedRigidbody(); rb && &rb->gameObject() != &s->gameObject())
      receivers[1] = Ref<GameObject>(&rb->gameObject());
    std::vector<Ref<Component>> components;
    for (auto& receiver : receivers) {
      GameObject* g = receiver.get();
      if (!g) continue;
      components.clear();
      for (auto& c : g->components()) components.push_back(Ref<Component>(c.get()));
      for (auto& ref : components) {
        Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled() || c->destroyed() || c->gameObject().destroyed()) continue;
        o = other.get();
        if (!o || !self.get()) return;
        if (note.trigger) {
          if (note.enter) c->onTriggerEnter(*o);
          else c->onTriggerExit(*o);
        } else {
          collision.collider = o;
          if (note.enter) c->onCollisionEnter(collision);
          else c->onCollisionExit(collision);
        }
      }
    }
  }

  // ---- queries

  bool accepts(const Entry& e, int layerMask, bool triggers) const {
    if (e.key.trigger && !triggers) return false;
    int layer = e.collider->gameObject().layer();
    unsigned bit = layer >= 0 && layer < 32 ? 1u << layer : 0u;
    return (unsigned(layerMask) & bit) != 0;
  }

  bool hitTriggers(QueryTriggerInteraction t, bool global) const {
    return t == QueryTriggerInteraction::UseGlobal ? global : t == QueryTriggerInteraction::Collide;
  }

  // How far a query from `origin` can usefully go: nothing lies beyond the world's bounds.
  float reach(const Vec3& origin, float maxDistance) {
    btVector3 lo, hi, parkedLo, parkedHi;
    broadphase.getBroadphaseAabb(lo, hi);
    parkedBroadphase.getBroadphaseAabb(parkedLo, parkedHi);
    lo.setMin(parkedLo);
    hi.setMax(parkedHi);
    Vec3 c = (vec(lo) + vec(hi)) * 0.5f;
    float r = glm::length(vec(hi) - vec(lo)) * 0.5f;
    float bound = glm::length(origin - c) + r + 1.0f;
    if (!std::isfinite(bound)) bound = kMaxQueryLength;
    return std::min({maxDistance, bound, kMaxQueryLength});
  }

  using LocalShapeInfo = btCollisionWorld::LocalShapeInfo;

  // Shared by rays and sweeps: the filter, and the nearest hits kept in order in the
  // caller's span.
  struct Collector {
    const Impl& world;
    int layerMask;
    bool triggers;
    std::span<RaycastHit> out;
    Vec3 origin, dir;
    float length;
    int count = 0;

    bool wants(const btBroadphaseProxy* proxy) const {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getUserIndex() == kBodyTag) return true;  // children are checked one by one
      auto* e = static_cast<const Entry*>(o->getUserPointer());
      return e && world.accepts(*e, layerMask, triggers);
    }

    // Returns the fraction beyond which hits no longer matter.
    float add(const btCollisionObject* o, const LocalShapeInfo* info, float fraction, Vec3 point, Vec3 normal,
              float sofar) {
      // A query that starts inside a shape does not report it.
      if (!(fraction > 0)) return sofar;
      Entry* e = world.entryFor(o, info ? info->m_triangleIndex : -1);
      if (!e || !world.accepts(*e, layerMask, triggers) || out.empty()) return sofar;
      float distance = fraction * length;
      int at = count;
      while (at > 0 && out[size_t(at - 1)].distance > distance) --at;
      if (at >= int(out.size())) return sofar;
      int last = std::min(count, int(out.size()) - 1);
      for (int k = last; k > at; --k) out[size_t(k)] = out[size_t(k - 1)];
      RaycastHit& h = out[size_t(at)];
      h.point = point;
      h.normal = glm::length(normal) > 0 ? glm::normalize(normal) : normal;
      h.distance = distance;
      h.collider = Ref<Collider>(e->collider);
      h.rigidbody = Ref<Rigidbody>(e->body ? e->body->rb : nullptr);
      count = std::min(count + 1, int(out.size()));
      return count == int(out.size()) ? out[size_t(count - 1)].distance / length : 1.0f;
    }
  };
  struct RayCallback : btCollisionWorld::RayResultCallback {
    Collector& c;
    explicit RayCallback(Collector& col) : c(col) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return c.wants(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
      Vec3 n = vec(normalInWorldSpace ? r.m_hitNormalLocal
                                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
      float fraction = r.m_hitFraction;
      int before = c.count;
      m_closestHitFraction = c.add(r.m_collisionObject, r.m_localShapeInfo, fraction,
                                   c.origin + c.dir * (fraction * c.length), n, m_closestHitFraction);
      if (c.count != before) m_collisionObject = r.m_collisionObject;
      return m_closestHitFraction;
    }
  };

  struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    Collector& c;
    explicit SweepCallback(Collector& col) : c(col) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return c.wants(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
      Vec3 n = vec(normalInWorldSpace ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
      // Bullet passes the hit point in world space despite the name.
      m_closestHitFraction = c.add(r.m_hitCollisionObject, r.m_localShapeInfo, r.m_hitFraction,
                                   vec(r.m_hitPointLocal), n, m_closestHitFraction);
      return m_closestHitFraction;
    }
  };

  bool prepare(const Vec3& origin, const Vec3& direction, float& maxDistance, Vec3& dir) {
    flush();
    float len = glm::length(direction);
    if (!finite(origin) || !std::isfinite(len) || len <= 0 || !(maxDistance > 0)) return false;
    dir = direction / len;
    maxDistance = reach(origin, maxDistance);
    return true;
  }

  int ray(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> out, float maxDistance, int mask,
          bool triggers) {
    Vec3 dir;
    if (out.empty() || !prepare(origin, direction, maxDistance, dir)) return 0;
    Collector col{*this, mask, triggers, out, origin, dir, maxDistance};
    RayCallback cb(col);
    world.rayTest(bt(origin), bt(origin + dir * maxDistance), cb);
    RayCallback parkedCb(col);
    parked.rayTest(bt(origin), bt(origin + dir * maxDistance), parkedCb);
    return col.count;
  }

  int sweep(const btConvexShape& shape, const Vec3& origin, const Quat& rotation, const Vec3& direction,
            std::span<RaycastHit> out, float maxDistance, int mask, bool triggers) {
    Vec3 dir;
    if (out.empty() || !prepare(origin, direction, maxDistance, dir)) return 0;
    Collector col{*this, mask, triggers, out, origin, dir, maxDistance};
    SweepCallback cb(col);
    Quat q = glm::length(rotation) > 0 ? glm::normalize(rotation) : Quat(1, 0, 0, 0);
    world.convexSweepTest(&shape, bt(Frame{origin, q}), bt(Frame{origin + dir * maxDistance, q}), cb);
    SweepCallback parkedCb(col);
    parked.convexSweepTest(&shape, bt(Frame{origin, q}), bt(Frame{origin + dir * maxDistance, q}), parkedCb);
    return col.count;
  }

  struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const Impl& world;
    int layerMask;
    bool triggers;
    std::span<Collider*> out;
    std::vector<Collider*>* all;
    int count = 0;
    OverlapCallback(const Impl& w, int mask, bool t, std::span<Collider*> o, std::vector<Collider*>* a)
        : world(w), layerMask(mask), triggers(t), out(o), all(a) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getUserIndex() == kBodyTag) return true;
      auto* e = static_cast<const Entry*>(o->getUserPointer());
      return e && world.accepts(*e, layerMask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      // Points within the contact margin but apart do not overlap.
      if (cp.getDistance() > 0) return 0;
      bool firstIsQuery = w0->getCollisionObject() == &world.queryObject;
      Entry* e = world.entryFor(firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject(),
                                firstIsQuery ? index1 : index0);
      if (!e || !world.accepts(*e, layerMask, triggers)) return 0;
      if (all) {
        if (std::find(all->begin(), all->end(), e->collider) == all->end()) all->push_back(e->collider);
      } else if (std::find(out.begin(), out.begin() + count, e->collider) == out.begin() + count &&
                 count < int(out.size())) {
        out[size_t(count++)] = e->collider;
      }
      return 0;
    }
  };

  void overlap(const Vec3& center, float radius, OverlapCallback& cb) {
    flush();
    if (!finite(center) || !std::isfinite(radius) || radius <= 0) return;
    querySphere.setUnscaledRadius(std::max(radius, kMinExtent));
    queryObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    world.contactTest(&queryObject, cb);
    parked.contactTest(&queryObject, cb);
  }
};

// ---- the system

PhysicsWorld::PhysicsWorld(Runtime& rt) : impl_(std::make_unique<Impl>(rt)) { rt.trackMovedObjects(); }

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::fixedStep(float dt) {
  if (!(dt > 0)) return;
  Impl& w = *impl_;
  w.sync(dt);
  w.wakeNearby(dt);
  w.world.stepSimulation(dt, 0, dt);
  w.writeBack();
  w.report();
}

void PhysicsWorld::syncTransforms() { impl_->sync(0); }

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(const Vec3& g) {
  if (!finite(g)) return;
  Impl& w = *impl_;
  w.gravity = g;
  w.world.setGravity(bt(g));
  for (auto& b : w.bodies)
    if (b->body && !b->kinematic) w.applyGravity(*b);
}

// ---- queries

std::optional<RaycastHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                int layerMask, QueryTriggerInteraction triggers) {
  RaycastHit hit;
  if (raycastAll(origin, direction, std::span(&hit, 1), maxDistance, layerMask, triggers) == 0) return std::nullopt;
  return hit;
}

int PhysicsWorld::raycastAll(const Vec3& origin, const Vec3& direction, std::span<RaycastHit> hits,
                             float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
  return impl_->ray(origin, direction, hits, maxDistance, layerMask, impl_->hitTriggers(triggers, queriesHitTriggers));
}

std::optional<RaycastHit> PhysicsWorld::sphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                                   float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
  RaycastHit hit;
  if (sphereCastAll(origin, radius, direction, std::span(&hit, 1), maxDistance, layerMask, triggers) == 0)
    return std::nullopt;
  return hit;
}

int PhysicsWorld::sphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::span<RaycastHit> hits,
                                float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
  if (!std::isfinite(radius) || radius <= 0) return 0;
  btSphereShape shape(std::max(radius, kMinExtent));
  return impl_->sweep(shape, origin, Quat(1, 0, 0, 0), direction, hits, maxDistance, layerMask,
                      impl_->hitTriggers(triggers, queriesHitTriggers));
}

std::optional<RaycastHit> PhysicsWorld::boxCast(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                                                const Quat& orientation, float maxDistance, int layerMask,
                                                QueryTriggerInteraction triggers) {
  RaycastHit hit;
  if (boxCastAll(center, halfExtents, direction, std::span(&hit, 1), orientation, maxDistance, layerMask, triggers) == 0)
    return std::nullopt;
  return hit;
}

int PhysicsWorld::boxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                             std::span<RaycastHit> hits, const Quat& orientation, float maxDistance, int layerMask,
                             QueryTriggerInteraction triggers) {
  if (!finite(halfExtents)) return 0;
  Vec3 h = glm::abs(halfExtents);
  btBoxShape shape(bt(glm::max(h, Vec3(kMinExtent))));
  shape.setMargin(std::min(0.04f, std::max(std::min({h.x, h.y, h.z}), kMinExtent) * 0.5f));
  return impl_->sweep(shape, center, orientation, direction, hits, maxDistance, layerMask,
                      impl_->hitTriggers(triggers, queriesHitTriggers));
}

std::optional<RaycastHit> PhysicsWorld::capsuleCast(const Vec3& point1, const Vec3& point2, float radius,
                                                    const Vec3& direction, float maxDistance, int layerMask,
                                                    QueryTriggerInteraction triggers) {
  RaycastHit hit;
  if (capsuleCastAll(point1, point2, radius, direction, std::span(&hit, 1), maxDistance, layerMask, triggers) == 0)
    return std::nullopt;
  return hit;
}

int PhysicsWorld::capsuleCastAll(const Vec3& point1, const Vec3& point2, float radius, const Vec3& direction,
                                 std::span<RaycastHit> hits, float maxDistance, int layerMask,
                                 QueryTriggerInteraction triggers) {
  if (!std::isfinite(radius) || radius <= 0 || !finite(point1) || !finite(point2)) return 0;
  Vec3 axis = point2 - point1;
  float len = glm::length(axis);
  // Bullet's capsule runs along y; turn it onto the segment.
  Quat q = len > 1e-6f ? Quat(Vec3(0, 1, 0), axis / len) : Quat(1, 0, 0, 0);
  btCapsuleShape shape(std::max(radius, kMinExtent), len);
  return impl_->sweep(shape, (point1 + point2) * 0.5f, q, direction, hits, maxDistance, layerMask,
                      impl_->hitTriggers(triggers, queriesHitTriggers));
}

int PhysicsWorld::overlapSphere(const Vec3& center, float radius, std::span<Collider*> out, int layerMask,
                                QueryTriggerInteraction triggers) {
  Impl::OverlapCallback cb(*impl_, layerMask, impl_->hitTriggers(triggers, queriesHitTriggers), out, nullptr);
  if (!out.empty()) impl_->overlap(center, radius, cb);
  return cb.count;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(const Vec3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) {
  std::vector<Collider*> all;
  Impl::OverlapCallback cb(*impl_, layerMask, impl_->hitTriggers(triggers, queriesHitTriggers), {}, &all);
  impl_->overlap(center, radius, cb);
  return all;
}

// ---- bookkeeping

PhysicsStats PhysicsWorld::stats() const {
  const Impl& w = *impl_;
  PhysicsStats s;
  s.colliders = int(w.entries.size());
  s.bodies = int(w.bodies.size());
  const auto& objects = w.world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i)
    if (objects[i]->isActive()) ++s.awakeObjects;
  s.contactPairs = int(w.previous.size());
  s.steppedObjects = objects.size();
  return s;
}

void PhysicsWorld::colliderEnabled(Collider& c) {
  impl_->pendingColliders.push_back(Ref<Collider>(&c));
  impl_->dirty = true;
}

void PhysicsWorld::colliderDisabled(Collider& c) { impl_->removeEntry(c); }

void PhysicsWorld::bodyEnabled(Rigidbody& rb) {
  impl_->pendingBodies.push_back(Ref<Rigidbody>(&rb));
  impl_->dirty = true;
}

void PhysicsWorld::bodyDisabled(Rigidbody& rb) { impl_->removeBody(rb); }

}  // namespace lifespan
