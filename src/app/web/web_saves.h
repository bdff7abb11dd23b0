#pragma once
// Saves in the browser: the data directory is an IndexedDB-backed folder of the
// browser's file system, which lives in memory and is copied to IndexedDB by a sync.
// Every write through the store or the text files asks for one at once; a sync asked
// for while another runs starts as soon as that one ends, so the last write is never
// left out. The page also syncs when it is hidden or left.
#include <filesystem>
#include <memory>

namespace lifespan {

class KeyValueStore;
class TextFiles;

// Where the saves live in the browser's file system.
inline const std::filesystem::path kWebDataDir = "/data";

// Asks for a sync of the data directory to IndexedDB.
void requestWebSync();

// The store and the files, each write followed by a sync request.
std::unique_ptr<KeyValueStore> syncedStore(std::unique_ptr<KeyValueStore> inner);
std::unique_ptr<TextFiles> syncedFiles(std::unique_ptr<TextFiles> inner);

}  // namespace lifespan
