#include "platform/core/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/core/memory_store.h"
#include "platform/core/registry.h"
#include "platform/core/scene_file.h"
#include "platform/core/text_files.h"

namespace lifespan {

namespace {
Runtime* g_current = nullptr;
uint32_t g_lastSerial = 0;
// Physics catch-up is capped so a long stall cannot snowball into ever longer frames.
constexpr int kMaxFixedStepsPerFrame = 8;
}  // namespace

namespace detail {
double routineTime() { return Runtime::current().time().time; }
double routineRealtime() { return Runtime::current().time().unscaledTime; }
}  // namespace detail

Runtime::Runtime() {
  LIFESPAN_ASSERT(!g_current, "a second runtime was created while one exists");
  g_current = this;
  if (++g_lastSerial == 0) ++g_lastSerial;
  serial_ = g_lastSerial;
  slots_.push_back({});  // index 0 is never used, so a zeroed handle is always empty
  store_ = std::make_unique<MemoryStore>(MemoryStore::Scratch{});
  files_ = std::make_unique<MemoryTextFiles>();
  dataDir_ = ".";
}

Runtime::~Runtime() {
  // Hooks of the objects being torn down may still reach class-level state and
  // systems, so those go last.
  while (!roots_.empty()) destroyNow(*roots_.back());
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  invokes_.clear();
  systemOrder_.clear();
  pendingSystems_.clear();
  systems_.clear();
  statics_.clear();
  if (store_) store_->checkpoint();
  g_current = nullptr;
}

Runtime& Runtime::current() {
  LIFESPAN_ASSERT(g_current, "no runtime exists");
  return *g_current;
}

Runtime* Runtime::currentOrNull() { return g_current; }

KeyValueStore& Runtime::store() { return *store_; }

void Runtime::setStore(std::unique_ptr<KeyValueStore> store) {
  if (store) store_ = std::move(store);
}

TextFiles& Runtime::files() { return *files_; }

void Runtime::setFiles(std::unique_ptr<TextFiles> files) {
  if (files) files_ = std::move(files);
}

void Runtime::setDataDir(const std::filesystem::path& dir) { dataDir_ = dir; }

void Runtime::addSystem(std::type_index type, std::unique_ptr<System> s, int order) {
  System* raw = s.get();
  systems_.emplace(type, std::move(s));
  // A system made while the systems run (a button's first tween, say) joins the
  // order once that phase is over, so the running loop is never disturbed.
  pendingSystems_.push_back({order, raw});
  if (systemsRunning_ == 0) mergePendingSystems();
}

void Runtime::mergePendingSystems() {
  if (pendingSystems_.empty()) return;
  for (auto& e : pendingSystems_) systemOrder_.push_back(e);
  pendingSystems_.clear();
  std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                   [](const SystemEntry& a, const SystemEntry& b) { return a.order < b.order; });
}

// ---- slots

void Runtime::bindSlot(Object& o) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = uint32_t(slots_.size());
    slots_.push_back({});
  }
  slots_[index].object = &o;
  o.slot_ = {index, slots_[index].generation, serial_};
}

void Runtime::releaseSlot(Object& o) {
  if (o.slot_.generation == 0) return;
  Slot& s = slots_[o.slot_.index];
  s.object = nullptr;
  if (++s.generation == 0) s.generation = 1;
  freeSlots_.push_back(o.slot_.index);
}

// ---- objects

GameObject& Runtime::createObject(std::string name, Transform* parent) {
  auto obj = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
  GameObject& o = *obj;
  bindSlot(o);
  o.storeIndex_ = objects_.size();
  objects_.push_back(std::move(obj));
  if (parent && !parent->gameObject().destroyed()) {
    o.parent_ = &parent->gameObject();
    o.parent_->children_.push_back(&o);
  } else {
    roots_.push_back(&o);
  }
  if (inBatch()) {
    o.inBatch_ = true;
    batchObjects_.push_back(Ref<GameObject>(&o));
  }
  else o.activeInHierarchy_ = o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
  return o;
}

void Runtime::registerComponent(Component& c) {
  bindSlot(c);
  c.order_ = reservedOrder_ && reservedOrder_ < reservedEnd_ ? reservedOrder_++ : nextOrder_++;
  c.listIndex_ = components_.size();
  components_.push_back(&c);
  ++componentCountLive_;
}

void Runtime::takeMovedObjects(std::vector<Ref<GameObject>>& out) {
  out.clear();
  out.swap(moved_);
  for (const Ref<GameObject>& r : out)
    if (GameObject* o = r.get()) o->transform_.moved_ = false;
}

void Runtime::beginBatch() { ++batchDepth_; }

void Runtime::endBatch() {
  if (batchDepth_ == 0 || --batchDepth_ > 0) return;
  std::vector<Ref<GameObject>> batch;
  batch.swap(batchObjects_);
  // Objects whose parent came in the same batch are reached through that parent.
  std::vector<Ref<GameObject>> tops;
  for (auto& r : batch)
    if (GameObject* o = r.get(); o && !o->destroyed_ && !(o->parent_ && o->parent_->inBatch_)) tops.push_back(r);
  for (auto& r : batch)
    if (GameObject* o = r.get()) o->inBatch_ = false;
  // Every new object is marked active first and only then do the hooks run, so a
  // creation step that looks for another object of the same batch finds it.
  for (auto& r : tops)
    if (GameObject* o = r.get()) markActive(*o);
  for (auto& r : tops)
    if (GameObject* o = r.get()) activateMarked(*o);
}

void Runtime::deferChildren(GameObject& o, std::function<bool(GameObject&)> build) {
  DeferredChildren& d = deferred_[&o];
  d.build = std::move(build);
  d.firstOrder = nextOrder_;
  nextOrder_ += kDeferredOrderSpan;
  o.childrenDeferred_ = true;
}

void Runtime::afterChildrenBuilt(GameObject& o, std::function<std::string()> fixup) {
  auto it = deferred_.find(&o);
  if (it == deferred_.end()) {
    if (std::string err = fixup(); !err.empty()) Log::error(o.path() + ": " + err);
    return;
  }
  it->second.fixups.push_back(std::move(fixup));
}

GameObject* Runtime::unbuiltOnPath(std::string_view path) const {
  if (deferred_.empty()) return nullptr;
  const std::vector<GameObject*>* level = &roots_;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    GameObject* next = nullptr;
    for (GameObject* c : *level)
      if (!c->destroyed_ && c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    if (next->childrenDeferred_ && !path.empty()) return next;
    level = &next->children_;
  }
  return nullptr;
}

void Runtime::buildDeferredChildren(GameObject& o) {
  auto it = deferred_.find(&o);
  if (it == deferred_.end()) return;
  DeferredChildren d = std::move(it->second);
  deferred_.erase(it);
  o.childrenDeferred_ = false;
  if (o.destroyed_) return;
  compact();
  const size_t firstLate = components_.size();
  const uint64_t savedOrder = reservedOrder_, savedEnd = reservedEnd_;
  reservedOrder_ = d.firstOrder;
  reservedEnd_ = d.firstOrder + kDeferredOrderSpan;
  // Built as below an inactive parent, so no hook runs before the caller's activation
  // walks the subtree in the order a load would have.
  const bool batched = inBatch();
  const bool wasActive = o.activeInHierarchy_;
  if (!batched) o.activeInHierarchy_ = false;
  Ref<GameObject> self(&o);
  beginBatch();
  bool built = d.build(o);
  endBatch();
  reservedOrder_ = savedOrder;
  reservedEnd_ = savedEnd;
  mergeLateComponents(firstLate);
  if (!self) return;
  if (!batched) o.activeInHierarchy_ = wasActive;
  if (built)
    for (auto& f : d.fixups)
      if (std::string err = f(); !err.empty()) Log::error(o.path() + ": " + err);
  if (!batched && wasActive) {
    std::vector<Ref<GameObject>> kids;
    for (GameObject* k : o.children_) kids.push_back(Ref<GameObject>(k));
    for (auto& k : kids)
      if (GameObject* g = k.get()) propagateActive(*g);
  }
}

// Components made after the rest but with earlier places in engine order go to their
// place in the list, so a search by type meets them where a load would have put them.
void Runtime::mergeLateComponents(size_t firstLate) {
  auto byOrder = [](const Component* a, const Component* b) { return a->order_ < b->order_; };
  if (componentsDirty_) {
    // Something left during the build: the positions moved, so sort the lot.
    compact();
    std::stable_sort(components_.begin(), components_.end(), byOrder);
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->listIndex_ = i;
    return;
  }
  if (firstLate >= components_.size()) return;
  std::sort(components_.begin() + std::ptrdiff_t(firstLate), components_.end(), byOrder);
  std::inplace_merge(components_.begin(), components_.begin() + std::ptrdiff_t(firstLate), components_.end(), byOrder);
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->listIndex_ = i;
}

void Runtime::markActive(GameObject& o) {
  o.activeInHierarchy_ = !o.destroyed_ && o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
  for (GameObject* k : o.children_) markActive(*k);
}

void Runtime::activateMarked(GameObject& o) {
  Ref<GameObject> self(&o);
  for (size_t i = 0; i < o.components_.size(); ++i) {
    if (!self || !o.activeInHierarchy_) break;
    runActivation(*o.components_[i]);
  }
  if (!self) return;
  std::vector<Ref<GameObject>> kids;
  kids.reserve(o.children_.size());
  for (GameObject* k : o.children_) kids.push_back(Ref<GameObject>(k));
  for (auto& k : kids)
    if (GameObject* g = k.get(); g && g->activeInHierarchy_) activateMarked(*g);
}

void Runtime::runActivation(Component& c) {
  if (c.destroyed_ || !c.object_->activeInHierarchy_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.awake();
    if (c.destroyed_ || !c.object_->activeInHierarchy_) return;
  }
  if (c.enabled_ && !c.running_) {
    c.running_ = true;
    c.onEnable();
    if (!c.started_) startQueue_.push_back(Ref<Component>(&c));
    else refreshHooks(c);
  }
}

void Runtime::runDeactivation(Component& c) {
  if (!c.running_) return;
  c.running_ = false;
  leaveHooks(c);
  c.onDisable();
}

// ---- per-hook lists

bool Runtime::wantsHook(const Component& c, Hook h) {
  if (!c.running_ || !c.started_) return false;
  switch (h) {
    case kFixedUpdate: return c.wantsFixedUpdate_;
    case kUpdate: return c.wantsUpdate_;
    default: return c.wantsLateUpdate_;
  }
}

void Runtime::refreshHooks(Component& c) {
  for (uint8_t h = 0; h < kHookCount; ++h) {
    bool on = (c.hookLists_ >> h) & 1;
    bool want = wantsHook(c, Hook(h));
    if (want && !on) joinHook(Hook(h), c);
    else if (!want && on) leaveHook(Hook(h), c);
  }
}

void Runtime::joinHook(Hook h, Component& c) {
  HookList& l = hooks_[h];
  // Before a hole it left this pass, so one that leaves and joins again during its
  // own call is not called twice.
  auto at = std::lower_bound(l.entries.begin(), l.entries.end(), c.order_,
                             [](const HookEntry& e, uint64_t order) { return e.order < order; });
  size_t index = size_t(at - l.entries.begin());
  // An earlier component joining mid-pass waits for the next frame, as it would have
  // in creation order; the cursor moves along with the entry it points at.
  if (l.running && index <= l.cursor) ++l.cursor;
  l.entries.insert(at, {&c, c.order_});
  c.hookLists_ = uint8_t(c.hookLists_ | (1u << h));
}

void Runtime::leaveHook(Hook h, Component& c) {
  HookList& l = hooks_[h];
  c.hookLists_ = uint8_t(c.hookLists_ & ~(1u << h));
  auto at = std::lower_bound(l.entries.begin(), l.entries.end(), c.order_,
                             [](const HookEntry& e, uint64_t order) { return e.order < order; });
  // A hole keeps its order for the searches; only holes share an order with another entry.
  while (at != l.entries.end() && at->order == c.order_ && at->component != &c) ++at;
  if (at == l.entries.end() || at->component != &c) return;
  if (l.running) {
    at->component = nullptr;
    l.holes = true;
  } else {
    l.entries.erase(at);
  }
}

void Runtime::leaveHooks(Component& c) {
  for (uint8_t h = 0; h < kHookCount; ++h)
    if ((c.hookLists_ >> h) & 1) leaveHook(Hook(h), c);
}

void Runtime::runHook(Hook h, void (Component::*call)()) {
  HookList& l = hooks_[h];
  l.running = true;
  for (l.cursor = 0; l.cursor < l.entries.size(); ++l.cursor) {
    Component* c = l.entries[l.cursor].component;
    if (!c) continue;
    (c->*call)();
    // The base hook turned its flag off: it is not overridden, so it is never called
    // again. The entry reads null when the call destroyed its component at once.
    if (Component* still = l.entries[l.cursor].component; still && !wantsHook(*still, h)) leaveHook(h, *still);
  }
  l.running = false;
  if (l.holes) {
    std::erase_if(l.entries, [](const HookEntry& e) { return !e.component; });
    l.holes = false;
  }
}

void Runtime::propagateActive(GameObject& o) {
  if (o.destroyed_) return;
  bool want = o.activeSelf_ && (!o.parent_ || o.parent_->activeInHierarchy_);
  if (want && o.childrenDeferred_) buildDeferredChildren(o);
  if (o.destroyed_) return;
  bool was = o.activeInHierarchy_;
  // Even when the object's own state does not change, components added to it inside a
  // batch still need their creation step.
  o.activeInHierarchy_ = want;
  Ref<GameObject> self(&o);
  if (want) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      runActivation(*o.components_[i]);
      if (!self || !o.activeInHierarchy_) return;
    }
  } else if (was) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      // Routines belong to an active object; deactivating stops them.
      stopRoutines(c, 0, true);
      runDeactivation(c);
      if (!self) return;
    }
  }
  std::vector<Ref<GameObject>> kids;
  kids.reserve(o.children_.size());
  for (GameObject* k : o.children_) kids.push_back(Ref<GameObject>(k));
  for (auto& k : kids)
    if (GameObject* g = k.get()) propagateActive(*g);
}

void Runtime::detachFromParent(GameObject& o) {
  auto& list = o.parent_ ? o.parent_->children_ : roots_;
  // Searched from the end: a subtree is torn down last child first.
  auto it = std::find(list.rbegin(), list.rend(), &o);
  if (it != list.rend()) list.erase(std::next(it).base());
  o.parent_ = nullptr;
}

void Runtime::destroy(GameObject* object) {
  if (!object || object->destroyed_) return;
  object->destroyed_ = true;
  pendingDestroyObjects_.push_back(Ref<GameObject>(object));
}

void Runtime::destroy(Component* component) {
  if (!component || component->destroyed_) return;
  component->destroyed_ = true;
  pendingDestroyComponents_.push_back(Ref<Component>(component));
}

void Runtime::destroyImmediate(GameObject* object) {
  if (object && resolve(object->slotId())) destroyNow(*object);
}

void Runtime::destroyImmediate(Component* component) {
  if (component && resolve(component->slotId())) destroyComponentNow(*component);
}

void Runtime::destroyComponentNow(Component& c) {
  c.destroyed_ = true;
  stopRoutines(c, 0, true);
  runDeactivation(c);
  if (c.awoken_) c.onDestroy();
  c.connections_.clear();
  GameObject& o = *c.object_;
  releaseSlot(c);
  unlistComponent(c);
  --componentCountLive_;
  auto owned = std::find_if(o.components_.begin(), o.components_.end(),
                            [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
  if (owned != o.components_.end()) o.components_.erase(owned);
}

void Runtime::destroyNow(GameObject& o) {
  o.destroyed_ = true;
  if (o.childrenDeferred_) {
    deferred_.erase(&o);
    o.childrenDeferred_ = false;
  }
  // Children first, so a parent's onDestroy sees its subtree already gone.
  while (!o.children_.empty()) destroyNow(*o.children_.back());
  for (auto& c : o.components_) {
    c->destroyed_ = true;
    stopRoutines(*c, 0, true);
    runDeactivation(*c);
  }
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.awoken_) c.onDestroy();
    c.connections_.clear();
  }
  for (auto& c : o.components_) {
    releaseSlot(*c);
    unlistComponent(*c);
    --componentCountLive_;
  }
  detachFromParent(o);
  releaseSlot(o);
  // Storage order carries no meaning, so the last object fills the hole.
  size_t i = o.storeIndex_;
  std::unique_ptr<GameObject> dead = std::move(objects_[i]);
  if (i + 1 != objects_.size()) {
    objects_[i] = std::move(objects_.back());
    objects_[i]->storeIndex_ = i;
  }
  objects_.pop_back();
}

void Runtime::unlistComponent(Component& c) {
  leaveHooks(c);
  if (c.listIndex_ < components_.size() && components_[c.listIndex_] == &c) components_[c.listIndex_] = nullptr;
  componentsDirty_ = true;
}

void Runtime::dontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object;
  while (root->parent_) root = root->parent_;
  root->survivesLoads_ = true;
}

GameObject* Runtime::find(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (GameObject* r : roots_) {
    if (r->destroyed_ || r->name_ != head) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform_.find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

std::vector<Component*> Runtime::findComponentsByClass(std::string_view className) const {
  std::vector<Component*> out;
  const ClassInfo* want = Registry::instance().find(className);
  for (Component* c : components_) {
    if (!c || c->destroyed_) continue;
    if (c->className() == className || (want && c->classInfo() && c->classInfo()->isA(want)))
      out.push_back(c);
  }
  return out;
}

GameObject* Runtime::instantiate(const GameObject& original, Transform* parent) {
  return cloneObject(*this, original, parent);
}

// ---- invokes and routines

void Runtime::queueInvoke(Component& owner, std::string name, float delay, float rate, std::function<void()> fn) {
  if (!fn) {
    const OperationInfo* op = owner.classInfo() ? owner.classInfo()->operation(name) : nullptr;
    if (!op) {
      Log::error("Trying to invoke method " + std::string(owner.className()) + "." + name +
                 " couldn't be called.");
      return;
    }
    Ref<Component> self(&owner);
    fn = [self, op] {
      if (Component* c = self.get()) {
        nlohmann::json result;
        std::string err = op->call(*c, nullptr, result);
        if (!err.empty()) Log::error(err);
      }
    };
  }
  invokes_.push_back({Ref<Component>(&owner), std::move(name), time_.time + std::max(0.0f, delay), rate,
                      std::move(fn), invokeSeq_++});
}

void Runtime::cancelInvoke(const Component& owner, std::string_view name, bool all) {
  std::erase_if(invokes_, [&](const InvokeEntry& e) {
    return e.owner.id() == owner.slotId() && (all || e.name == name);
  });
}

bool Runtime::isInvoking(const Component& owner, std::string_view name, bool any) const {
  for (auto& e : invokes_)
    if (e.owner.id() == owner.slotId() && (any || e.name == name)) return true;
  return false;
}

void Runtime::runInvokes() {
  // Due calls run in time order, ties in the order they were queued; a call queued
  // while running waits for the next frame.
  std::vector<size_t> due;
  for (size_t i = 0; i < invokes_.size(); ++i)
    if (invokes_[i].due <= time_.time + 1e-9) due.push_back(i);
  if (due.empty()) return;
  std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
    if (invokes_[a].due != invokes_[b].due) return invokes_[a].due < invokes_[b].due;
    return invokes_[a].seq < invokes_[b].seq;
  });
  std::vector<uint64_t> seqs;
  for (size_t i : due) seqs.push_back(invokes_[i].seq);
  for (uint64_t seq : seqs) {
    auto it = std::find_if(invokes_.begin(), invokes_.end(), [&](const InvokeEntry& e) { return e.seq == seq; });
    if (it == invokes_.end()) continue;  // cancelled by an earlier call
    Component* owner = it->owner.get();
    if (!owner || owner->destroyed_) {
      invokes_.erase(it);
      continue;
    }
    std::function<void()> fn = it->fn;
    if (it->rate > 0) {
      it->due += it->rate;
      if (it->due <= time_.time) it->due = time_.time + it->rate;
    } else {
      invokes_.erase(it);
    }
    fn();
  }
}

RoutineId Runtime::startRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return 0;
  if (owner.destroyed_ || !owner.gameObject().activeInHierarchy()) {
    Log::error("Coroutine couldn't be started because the the game object '" + owner.gameObject().name() +
               "' is inactive!");
    h.destroy();
    return 0;
  }
  RoutineId id = nextRoutine_++;
  routines_.push_back({id, Ref<Component>(&owner), h});
  // Run to the first wait now; the entry may have been stopped from inside.
  for (size_t i = 0; i < routines_.size(); ++i)
    if (routines_[i].id == id) {
      RoutineEntry& r = routines_[i];
      r.handle.resume();
      break;
    }
  for (size_t i = 0; i < routines_.size(); ++i)
    if (routines_[i].id == id && routines_[i].handle && routines_[i].handle.done()) {
      routines_[i].handle.destroy();
      routines_.erase(routines_.begin() + long(i));
      break;
    }
  return id;
}

void Runtime::stopRoutines(const Component& owner, RoutineId id, bool all) {
  for (auto& r : routines_) {
    if (r.handle && r.owner.id() == owner.slotId() && (all || r.id == id)) {
      // A routine may stop itself from inside; the frame is then destroyed after it
      // suspends, by the resume loop.
      r.owner.reset();
    }
  }
}

bool Runtime::resumeRoutine(RoutineEntry& r) {
  // Returns true when the routine is finished or stopped.
  Component* owner = r.owner.get();
  if (!owner || owner->destroyed_) return true;
  r.handle.resume();
  return r.handle.done();
}

void Runtime::resumeRoutines(bool endOfFrame) {
  size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineId id = routines_[i].id;
    Routine::Handle h = routines_[i].handle;
    if (!h) continue;
    if (!routines_[i].owner.get()) continue;
    WaitState& w = h.promise().wait;
    bool ready = false;
    switch (w.kind) {
      case WaitKind::EndOfFrame: ready = endOfFrame; break;
      case WaitKind::NextFrame:
      case WaitKind::None: ready = !endOfFrame; break;
      case WaitKind::Seconds: ready = !endOfFrame && time_.time + 1e-9 >= w.until; break;
      case WaitKind::RealtimeSeconds: ready = !endOfFrame && time_.unscaledTime + 1e-9 >= w.until; break;
      case WaitKind::Until: ready = !endOfFrame && w.predicate && w.predicate(); break;
    }
    if (!ready) continue;
    w.kind = WaitKind::None;
    h.resume();
    (void)id;
  }
  // Drop finished and stopped routines.
  std::erase_if(routines_, [](RoutineEntry& r) {
    if (r.handle.done() || !r.owner.get()) {
      r.handle.destroy();
      return true;
    }
    return false;
  });
}

// ---- frame loop

void Runtime::runStarts() {
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i].get();
    if (!c || c->destroyed_ || c->started_ || !c->running_) continue;
    c->started_ = true;
    Ref<Component> self(c);
    c->start();
    if (self) refreshHooks(*c);
  }
  startQueue_.clear();
}

void Runtime::step(float dt) {
  if (!(dt >= 0)) dt = 0;  // NaN or negative frame times would corrupt the clocks
  time_.unscaledDeltaTime = dt;
  time_.deltaTime = dt * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime += dt;
  ++time_.frameCount;

  forEachSystem([&](System& s) { s.beginFrame(); });
  runStarts();

  fixedAccumulator_ += std::min(time_.deltaTime, time_.maximumDeltaTime);
  int steps = 0;
  while (time_.fixedDeltaTime > 0 && fixedAccumulator_ + 1e-6f >= time_.fixedDeltaTime &&
         steps < kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
    time_.inFixedStep = true;
    runHook(kFixedUpdate, &Component::fixedUpdate);
    forEachSystem([&](System& s) { s.fixedStep(time_.fixedDeltaTime); });
    time_.inFixedStep = false;
  }
  if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;

  runHook(kUpdate, &Component::update);
  resumeRoutines(false);
  runInvokes();
  forEachSystem([&](System& s) { s.update(); });

  runHook(kLateUpdate, &Component::lateUpdate);
  forEachSystem([&](System& s) { s.lateUpdate(); });

  endOfFrame();
}

int Runtime::advance(float seconds) {
  if (!(seconds >= 0)) seconds = 0;
  stepAccumulator_ = std::min(stepAccumulator_ + double(seconds), kMaxCatchUpSeconds);
  // Within a millionth of a step counts as whole, so 1/30 s is two steps exactly
  // however the frame time was rounded.
  constexpr double kStep = kSimulationStep;
  int steps = 0;
  while (stepAccumulator_ + kStep * 1e-6 >= kStep) {
    stepAccumulator_ = std::max(0.0, stepAccumulator_ - kStep);
    step(kSimulationStep);
    ++steps;
  }
  return steps;
}

void Runtime::endOfFrame() {
  resumeRoutines(true);
  forEachSystem([&](System& s) { s.endFrame(); });
  // Destroys queued during destroy hooks are handled in the same pass.
  while (!pendingDestroyComponents_.empty() || !pendingDestroyObjects_.empty()) {
    auto comps = std::move(pendingDestroyComponents_);
    pendingDestroyComponents_.clear();
    for (auto& r : comps)
      if (Component* c = r.get()) destroyComponentNow(*c);
    auto objs = std::move(pendingDestroyObjects_);
    pendingDestroyObjects_.clear();
    for (auto& r : objs)
      if (GameObject* o = r.get()) destroyNow(*o);
  }
  if (pendingLoad_) performLoad();
  compact();
  onFrameEnd.raise(time_.frameCount);
}

void Runtime::compact() {
  if (!componentsDirty_) return;
  std::erase(components_, nullptr);
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->listIndex_ = i;
  componentsDirty_ = false;
}

// ---- scenes

void Runtime::setSceneList(std::vector<SceneEntry> scenes) { scenes_ = std::move(scenes); }

int Runtime::sceneIndexByName(std::string_view name) const {
  for (size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return int(i);
  return -1;
}

bool Runtime::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= int(scenes_.size())) {
    Log::error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded because it has not been added to the build settings");
    return false;
  }
  pendingLoad_ = PendingLoad{scenes_[size_t(buildIndex)].file, scenes_[size_t(buildIndex)].name, buildIndex};
  return true;
}

bool Runtime::loadScene(std::string_view name) {
  int index = sceneIndexByName(name);
  if (index < 0) {
    Log::error("Scene '" + std::string(name) +
               "' couldn't be loaded because it has not been added to the build settings");
    return false;
  }
  return loadScene(index);
}

bool Runtime::loadSceneFile(const std::filesystem::path& file, bool immediate) {
  std::string name = file.stem().string();
  if (!immediate) {
    pendingLoad_ = PendingLoad{file, name, -1};
    return true;
  }
  pendingLoad_ = PendingLoad{file, name, -1};
  return performLoad();
}

bool Runtime::reloadActiveScene() {
  if (activeScene_.buildIndex >= 0) return loadScene(activeScene_.buildIndex);
  if (activeFile_.empty()) {
    Log::error("There is no active scene to reload");
    return false;
  }
  pendingLoad_ = PendingLoad{activeFile_, activeScene_.name, -1};
  return true;
}

void Runtime::flushPendingLoad() {
  if (pendingLoad_) performLoad();
}

bool Runtime::performLoad() {
  PendingLoad load = std::move(*pendingLoad_);
  pendingLoad_.reset();
  forEachSystem([&](System& s) { s.sceneUnloading(); });
  // Every object not marked to survive is disabled and destroyed before the new
  // scene is built.
  std::vector<Ref<GameObject>> doomed;
  for (GameObject* r : roots_)
    if (!r->survivesLoads_) doomed.push_back(Ref<GameObject>(r));
  for (auto& d : doomed)
    if (GameObject* o = d.get()) {
      o->destroyed_ = true;
      for (auto& c : o->components_) {
        stopRoutines(*c, 0, true);
        runDeactivation(*c);
      }
    }
  for (auto& d : doomed)
    if (GameObject* o = d.get()) destroyNow(*o);
  startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(),
                                   [](const Ref<Component>& r) { return !r; }),
                    startQueue_.end());
  compact();
  // The store folds its journal on a thread of its own, so a load does not wait for it.
  return buildScene(load.file, load.name, load.buildIndex);
}

bool Runtime::buildScene(const std::filesystem::path& file, const std::string& name, int buildIndex) {
  SceneLoadResult result = loadSceneFromFile(*this, file);
  if (!result.ok) {
    // The old scene is gone by now; say so rather than keep its name.
    activeScene_ = {};
    Log::error(result.error);
    return false;
  }
  activeScene_ = {result.sceneName.empty() ? name : result.sceneName, buildIndex};
  activeFile_ = file;
  ++scenesLoaded_;
  onSceneLoaded.raise();
  return true;
}

}  // namespace lifespan
