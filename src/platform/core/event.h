#pragma once
// Class-level events: ordered lists of handlers raised synchronously.
//
// subscribe() returns a Connection that unsubscribes in its destructor, so a component
// holding one (see Component::listen) can never be called after it is destroyed.
// add()/remove() with a key give the "a handler is registered at most once" style.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lifespan {

namespace detail {
struct EventCore {
  virtual ~EventCore() = default;
  virtual void remove(uint64_t id) = 0;
};
}  // namespace detail

class Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<detail::EventCore> core, uint64_t id) : core_(std::move(core)), id_(id) {}
  Connection(Connection&& o) noexcept : core_(std::move(o.core_)), id_(std::exchange(o.id_, 0)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      disconnect();
      core_ = std::move(o.core_);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { disconnect(); }

  void disconnect() {
    if (id_ == 0) return;
    if (auto core = core_.lock()) core->remove(id_);
    id_ = 0;
  }
  bool connected() const { return id_ != 0 && !core_.expired(); }

 private:
  std::weak_ptr<detail::EventCore> core_;
  uint64_t id_ = 0;
};

// Identity of a handler for keyed registration: an owner and a name.
struct HandlerKey {
  const void* owner = nullptr;
  std::string name;
  bool operator==(const HandlerKey&) const = default;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Connection subscribe(Handler h) {
    uint64_t id = core_->append(std::move(h), {});
    return Connection(core_, id);
  }
  // Keyed registration: an earlier handler with the same key is removed first, so
  // re-adding moves it to the end.
  void add(const HandlerKey& key, Handler h) {
    remove(key);
    core_->append(std::move(h), key);
  }
  void remove(const HandlerKey& key) {
    for (auto& e : core_->entries)
      if (e.fn && e.key == key) e.fn = nullptr;
    core_->compactIfIdle();
  }
  void clear() {
    for (auto& e : core_->entries) e.fn = nullptr;
    core_->compactIfIdle();
  }

  // Calls the handlers present when the raise began, in the order they were added;
  // handlers removed meanwhile are skipped.
  void raise(Args... args) {
    auto core = core_;  // a handler may destroy the owner of this event
    size_t n = core->entries.size();
    if (n == 0) return;
    ++core->raising;
    for (size_t i = 0; i < n && i < core->entries.size(); ++i) {
      if (core->entries[i].fn) {
        Handler h = core->entries[i].fn;
        h(args...);
      }
    }
    --core->raising;
    core->compactIfIdle();
  }
  void operator()(Args... args) { raise(args...); }

  size_t count() const {
    size_t n = 0;
    for (auto& e : core_->entries) n += e.fn ? 1 : 0;
    return n;
  }
  bool empty() const { return count() == 0; }

 private:
  struct Entry {
    uint64_t id;
    HandlerKey key;
    Handler fn;
  };
  struct Core : detail::EventCore {
    std::vector<Entry> entries;
    uint64_t nextId = 1;
    int raising = 0;
    uint64_t append(Handler h, HandlerKey key) {
      uint64_t id = nextId++;
      entries.push_back({id, std::move(key), std::move(h)});
      return id;
    }
    void remove(uint64_t id) override {
      for (auto& e : entries)
        if (e.id == id) e.fn = nullptr;
      compactIfIdle();
    }
    void compactIfIdle() {
      if (raising > 0) return;
      std::erase_if(entries, [](const Entry& e) { return !e.fn; });
    }
  };
  std::shared_ptr<Core> core_;
};

}  // namespace lifespan
