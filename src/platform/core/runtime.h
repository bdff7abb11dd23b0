#pragma once
// The runtime: owner of every scene object, the frame loop, time, the random source,
// scene loading and class-level state. Exactly one runtime is current at a time; a
// test builds its own for a fresh program state.
//
// Sections: time | systems | objects | frame loop | scenes | class-level state
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/random.h"

namespace lifespan {

class KeyValueStore;
class TextFiles;

struct Time {
  float deltaTime = 0;          // scaled time of this frame
  float unscaledDeltaTime = 0;  // real time of this frame
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;  // physics step
  float maximumDeltaTime = 1.0f / 3.0f;  // cap on one frame's physics catch-up
  double time = 0;               // scaled time since launch
  double unscaledTime = 0;       // real time since launch
  int64_t frameCount = 0;
  int targetFrameRate = -1;      // -1: as fast as the platform goes
  bool inFixedStep = false;
};

// Engine services that run each frame beside the components (physics, tweens, input).
class System {
 public:
  virtual ~System() = default;
  virtual void beginFrame() {}
  virtual void fixedStep(float /*dt*/) {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void endFrame() {}
  // Called before the objects of the outgoing scene are destroyed.
  virtual void sceneUnloading() {}
};

struct SceneEntry {
  std::string name;
  std::filesystem::path file;
};

struct ActiveScene {
  std::string name;
  int buildIndex = -1;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime in use; it aborts when none exists (a programming error).
  static Runtime& current();
  static Runtime* currentOrNull();

  // ---- time
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }

  // ---- services the game reaches through the runtime
  // The store is never null: an in-memory one is used until a real one is attached.
  KeyValueStore& store();
  void setStore(std::unique_ptr<KeyValueStore> store);
  // Never null either: files are kept in memory until the app attaches real ones.
  TextFiles& files();
  void setFiles(std::unique_ptr<TextFiles> files);
  // Where the app keeps its saves; services that write files of their own go there.
  void setDataDir(const std::filesystem::path& dir);
  const std::filesystem::path& dataDir() const { return dataDir_; }

  // ---- systems: created on first use, run in the order of T::kOrder (lower first)
  template <class T>
  T& system() {
    auto it = systems_.find(typeid(T));
    if (it != systems_.end()) return static_cast<T&>(*it->second);
    auto s = std::make_unique<T>(*this);
    T& ref = *s;
    addSystem(typeid(T), std::move(s), T::kOrder);
    return ref;
  }
  template <class T>
  T* findSystem() {
    auto it = systems_.find(typeid(T));
    return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // ---- objects
  // A new, active root object (or child of parent).
  GameObject& createObject(std::string name, Transform* parent = nullptr);
  // Deferred to the end of the frame. Handles read empty from then on.
  void destroy(GameObject* object);
  void destroy(Component* component);
  // Destroys at once; for tools and tests.
  void destroyImmediate(GameObject* object);
  void destroyImmediate(Component* component);
  // A copy of the object and its subtree with every registered field, under parent.
  // References inside the subtree point into the copy.
  GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);
  // Marks a root object to survive scene loads.
  void dontDestroyOnLoad(GameObject& object);

  const std::vector<GameObject*>& roots() const { return roots_; }
  // "Root/Child" from the scene roots; nullptr when absent.
  GameObject* find(std::string_view path) const;
  // Components of type T on objects active in the hierarchy, in engine order.
  template <class T>
  std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (c && !c->destroyed_ && (includeInactive || c->gameObject().activeInHierarchy()))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  template <class T>
  T* findObjectOfType() const {
    for (Component* c : components_)
      if (c && !c->destroyed_ && c->gameObject().activeInHierarchy())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  std::vector<Component*> findComponentsByClass(std::string_view className) const;

  // Builds objects without running their hooks until the outermost batch ends; then
  // awake and onEnable run for the new objects, in order. Scene files and templates
  // load inside a batch so every reference is wired before any awake.
  // Hands over (into `out`, replacing its contents) every object whose transform was
  // written or re-parented since the last call, each once; their children moved with
  // them but are not listed. Objects destroyed since read as empty. One consumer only:
  // the physics world, which re-reads just these instead of every collider. Nothing is
  // listed before trackMovedObjects(), so a runtime without one keeps no list.
  void trackMovedObjects() { tracksMoves_ = true; }
  void takeMovedObjects(std::vector<Ref<GameObject>>& out);

  void beginBatch();
  void endBatch();

  // Children built on demand (the scene loader leaves a level's subtree unbuilt until
  // it is needed, so a load builds only the level played). `build` makes the children
  // under the object and returns false (with the error logged) when they cannot be
  // built. They are built on the object's first activation, on a lookup below it, or
  // through buildDeferredChildren(); their components take the places in engine order
  // reserved when deferChildren() was called, so hooks run as if built with the load.
  // A reference of the load into them reads empty until then.
  void deferChildren(GameObject& o, std::function<bool(GameObject&)> build);
  void buildDeferredChildren(GameObject& o);
  // The object with unbuilt children that `path` ("Root/Child/...") leads into, if any,
  // without building anything.
  GameObject* unbuiltOnPath(std::string_view path) const;
  // Runs `fixup` once the children of `o` are built (a reference of the load into them).
  void afterChildrenBuilt(GameObject& o, std::function<std::string()> fixup);

  // ---- frame loop
  // Advances one frame by `dt` seconds of real time.
  void step(float dt);
  // The game's simulation runs on this fixed step, whatever the display rate, so a
  // run plays out the same at 30, 60 or 240 frames per second and across a hitch.
  static constexpr float kSimulationStep = 1.0f / 60.0f;
  // A stall longer than this many steps (2 s) is not caught up (the rest is dropped),
  // so a debugger pause does not turn into minutes of catch-up.
  static constexpr int kMaxCatchUpSteps = 120;
  static constexpr double kMaxCatchUpSeconds = kMaxCatchUpSteps * double(kSimulationStep);
  // Adds `seconds` of real time and runs as many whole steps of kSimulationStep as fit
  // (several in a long frame, none in a short one); the remainder waits for the next
  // call. Input injected between calls reaches the next step. Returns the steps run.
  int advance(float seconds);
  // Real time waiting for the next step, as a fraction of a step (0..1), for drawing.
  float stepRemainder() const { return float(stepAccumulator_ / kSimulationStep); }
  // Called with the frame count after each frame; the driver and the demo hook in here.
  Event<int64_t> onFrameEnd;

  // ---- scenes
  void setSceneList(std::vector<SceneEntry> scenes);
  const std::vector<SceneEntry>& sceneList() const { return scenes_; }
  int sceneIndexByName(std::string_view name) const;
  // Queues a load for the end of the frame. False (with an error logged) when unknown.
  [[nodiscard]] bool loadScene(int buildIndex);
  [[nodiscard]] bool loadScene(std::string_view name);
  // Loads a scene file that is not in the list (tests, --scene FILE), at the end of
  // the frame, or now with immediate=true. False with an error when it fails.
  [[nodiscard]] bool loadSceneFile(const std::filesystem::path& file, bool immediate = false);
  // Loads the active scene again (by build index, or from its file when it is not in
  // the list), at the end of the frame.
  [[nodiscard]] bool reloadActiveScene();
  // Performs a queued load at once (used before the first frame).
  void flushPendingLoad();
  const ActiveScene& activeScene() const { return activeScene_; }
  int64_t scenesLoaded() const { return scenesLoaded_; }
  // Raised after a new scene has been built.
  Event<> onSceneLoaded;

  // ---- class-level state: one T per runtime, made on first use, kept across loads
  template <class T>
  T& statics() {
    auto it = statics_.find(typeid(T));
    if (it == statics_.end()) it = statics_.emplace(typeid(T), std::make_shared<T>()).first;
    return *static_cast<T*>(it->second.get());
  }

  // ---- used by Component, GameObject and the routine waits
  void queueInvoke(Component& owner, std::string name, float delay, float rate, std::function<void()> fn);
  void cancelInvoke(const Component& owner, std::string_view name, bool all);
  bool isInvoking(const Component& owner, std::string_view name, bool any) const;
  RoutineId startRoutine(Component& owner, Routine routine);
  void stopRoutines(const Component& owner, RoutineId id, bool all);
  Object* resolve(SlotId id) const {
    if (id.runtime != serial_ || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object : nullptr;
  }
  uint32_t serial() const { return serial_; }
  bool inBatch() const { return batchDepth_ > 0; }
  size_t componentCount() const { return componentCountLive_; }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
  };
  struct InvokeEntry {
    Ref<Component> owner;
    std::string name;
    double due;
    float rate;  // < 0: once
    std::function<void()> fn;
    uint64_t seq;
  };
  struct RoutineEntry {
    RoutineId id;
    Ref<Component> owner;
    Routine::Handle handle;
  };

  // The components a frame pass calls: running, started and with the hook overridden,
  // in engine order. Left entries stay as holes until the pass is over, so a pass
  // never skips or repeats one.
  enum Hook : uint8_t { kFixedUpdate, kUpdate, kLateUpdate, kHookCount };
  struct HookEntry {
    Component* component;  // null: left during a pass
    uint64_t order;
  };
  struct HookList {
    std::vector<HookEntry> entries;
    size_t cursor = 0;  // the entry being called while a pass runs
    bool running = false;
    bool holes = false;
  };
  static bool wantsHook(const Component& c, Hook h);
  // Puts c on or off each list as its state says.
  void refreshHooks(Component& c);
  void joinHook(Hook h, Component& c);
  void leaveHook(Hook h, Component& c);
  void leaveHooks(Component& c);
  void runHook(Hook h, void (Component::*call)());

  void addSystem(std::type_index type, std::unique_ptr<System> s, int order);
  void mergePendingSystems();
  template <class F>
  void forEachSystem(F&& f) {
    ++systemsRunning_;
    for (size_t i = 0; i < systemOrder_.size(); ++i) f(*systemOrder_[i].system);
    if (--systemsRunning_ == 0) mergePendingSystems();
  }
  void bindSlot(Object& o);
  void releaseSlot(Object& o);
  void registerComponent(Component& c);
  void propagateActive(GameObject& o);
  void markActive(GameObject& o);
  void activateMarked(GameObject& o);
  void runActivation(Component& c);
  void runDeactivation(Component& c);
  void destroyNow(GameObject& o);
  void destroyComponentNow(Component& c);
  void unlistComponent(Component& c);
  void detachFromParent(GameObject& o);
  void runStarts();
  void runInvokes();
  void resumeRoutines(bool endOfFrame);
  bool resumeRoutine(RoutineEntry& r);
  void endOfFrame();
  void mergeLateComponents(size_t firstLate);
  bool performLoad();
  bool buildScene(const std::filesystem::path& file, const std::string& name, int buildIndex);
  void compact();

  // Distinct for every runtime of the process, so handles cannot outlive theirs.
  uint32_t serial_;
  Time time_;
  Random random_;
  std::unique_ptr<KeyValueStore> store_;
  std::unique_ptr<TextFiles> files_;
  std::filesystem::path dataDir_;

  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  std::vector<Component*> components_;  // engine order; nulls compacted at frame end
  size_t componentCountLive_ = 0;
  HookList hooks_[kHookCount];
  bool componentsDirty_ = false;
  uint64_t nextOrder_ = 1;
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<GameObject>> pendingDestroyObjects_;
  std::vector<Ref<GameObject>> moved_;  // each object at most once; see takeMovedObjects
  bool tracksMoves_ = false;
  std::vector<Ref<Component>> pendingDestroyComponents_;
  int batchDepth_ = 0;
  std::vector<Ref<GameObject>> batchObjects_;
  struct DeferredChildren {
    std::function<bool(GameObject&)> build;
    std::vector<std::function<std::string()>> fixups;
    uint64_t firstOrder = 0;
  };
  // Room in engine order for the components of one deferred subtree.
  static constexpr uint64_t kDeferredOrderSpan = uint64_t(1) << 24;
  std::unordered_map<const GameObject*, DeferredChildren> deferred_;
  uint64_t reservedOrder_ = 0;  // next order of the subtree being built; 0: none
  uint64_t reservedEnd_ = 0;

  std::vector<InvokeEntry> invokes_;
  uint64_t invokeSeq_ = 0;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutine_ = 1;

  struct SystemEntry {
    int order;
    System* system;
  };
  std::unordered_map<std::type_index, std::unique_ptr<System>> systems_;
  std::vector<SystemEntry> systemOrder_;
  std::vector<SystemEntry> pendingSystems_;
  int systemsRunning_ = 0;

  std::vector<SceneEntry> scenes_;
  ActiveScene activeScene_;
  std::filesystem::path activeFile_;
  struct PendingLoad {
    std::filesystem::path file;
    std::string name;
    int buildIndex;
  };
  std::optional<PendingLoad> pendingLoad_;
  int64_t scenesLoaded_ = 0;
  float fixedAccumulator_ = 0;
  double stepAccumulator_ = 0;

  std::unordered_map<std::type_index, std::shared_ptr<void>> statics_;
};

}  // namespace lifespan
