/*
 * Wraps a key-value store and a text-file store so that changes made through them also reach
 * IndexedDB. Reads go straight to the wrapped object; changes are made there first and then
 * request a sync, which copies the in-memory file system out in the background. Both wrappers
 * share one sync state kept on Module, so bursts of writes from either are merged.
 */
#include "app/web/web_saves.h"

#include <emscripten.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/key_value_store.h"
#include "platform/core/text_files.h"

namespace lifespan {

namespace {

class SyncedStore final : public KeyValueStore {
 public:
  explicit SyncedStore(std::unique_ptr<KeyValueStore> inner) : inner_(std::move(inner)) {}
  int getInt(std::string_view key, int defaultValue) override { return inner_->getInt(key, defaultValue); }
  void setInt(std::string_view key, int value) override {
    // The inner write comes first: a sync started before it could copy the files without this
    // change.
    inner_->setInt(key, value);
    requestWebSync();
  }
  void deleteKey(std::string_view key) override {
    inner_->deleteKey(key);
    requestWebSync();
  }
  bool hasKey(std::string_view key) override { return inner_->hasKey(key); }
  void save() override {
    inner_->save();
    requestWebSync();
  }
  std::vector<std::pair<std::string, int>> all() override { return inner_->all(); }
  bool persistent() const override { return inner_->persistent(); }
  void checkpoint() override {
    inner_->checkpoint();
    requestWebSync();
  }
  std::string description() const override { return inner_->description() + " (kept in IndexedDB)"; }

 private:
  std::unique_ptr<KeyValueStore> inner_;
};

class SyncedFiles final : public TextFiles {
 public:
  explicit SyncedFiles(std::unique_ptr<TextFiles> inner) : inner_(std::move(inner)) {}
  bool exists(std::string_view name) const override { return inner_->exists(name); }
  std::optional<std::string> readAll(std::string_view name) const override { return inner_->readAll(name); }
  bool remove(std::string_view name) const override {
    bool removed = inner_->remove(name);
    // A removal that did nothing leaves nothing new to copy, so no sync is requested.
    if (removed) requestWebSync();
    return removed;
  }
  bool writeAtomic(std::string_view name, std::string_view text) const override {
    bool written = inner_->writeAtomic(name, text);
    if (written) requestWebSync();
    return written;
  }

 private:
  std::unique_ptr<TextFiles> inner_;
};

}  // namespace

// One sync at a time and at most one queued behind it, which then covers every write
// asked for meanwhile. Module.lifespanSaves holds the counts the browser test reads:
// `asked` writes, of which `synced` are in IndexedDB.
EM_JS(void, web_request_sync, (), {
  if (!Module.lifespanSync) {
    var s = Module.lifespanSaves = {asked: 0, synced: 0, running: false, again: false};
    var run = function() {
      s.running = true;
      s.again = false;
      // Taken before the copy starts, since writes arriving during it may be missed. With one
      // write asked, covers is 1; if two more arrive meanwhile, asked becomes 3 but synced ends at
      // 1, and the queued run then brings it to 3.
      var covers = s.asked;
      FS.syncfs(false, function(err) {
        s.running = false;
        if (err) {
          var full = err.name === 'QuotaExceededError' || /quota/i.test(String(err.message || err));
          Module.lifespanMessage(full ? 'Storage is full: the game cannot save your progress. Free some space ' +
                                        'for this site, then play on.'
                                      : 'Your progress could not be saved (' + (err.name || err) + ').', false);
        } else {
          s.synced = covers;
          Module.lifespanClearSaveMessage();
        }
        // Runs after a failure too, so queued writes still get their attempt. With nothing queued,
        // a failed sync is tried again only at the next request.
        if (s.again) run();
      });
    };
    Module.lifespanSync = function() {
      s.asked++;
      // Without IndexedDB the request is still counted, but no copy is started and synced stays
      // behind.
      if (!Module.lifespanPersistent) return;
      if (s.running) s.again = true;
      else run();
    };
  }
  Module.lifespanSync();
});

void requestWebSync() { web_request_sync(); }

// The wrapper takes ownership of inner, which must not be null because calls are forwarded
// unchecked.
std::unique_ptr<KeyValueStore> syncedStore(std::unique_ptr<KeyValueStore> inner) {
  return std::make_unique<SyncedStore>(std::move(inner));
}
std::unique_ptr<TextFiles> syncedFiles(std::unique_ptr<TextFiles> inner) {
  return std::make_unique<SyncedFiles>(std::move(inner));
}

}  // namespace lifespan
