#pragma once
// Text files in one directory on disk, replaced atomically so a crash or power loss
// leaves either the old or the new content, never a mix.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/text_files.h"

namespace lifespan {

class Runtime;

class DirectoryTextFiles final : public TextFiles {
 public:
  // Nothing is touched on disk until a call needs it.
  explicit DirectoryTextFiles(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // A regular file of that name.
  bool exists(std::string_view name) const override;
  std::optional<std::string> readAll(std::string_view name) const override;
  bool remove(std::string_view name) const override;
  // A temporary in the same directory, fsynced, renamed over the target, then the
  // directory fsynced. Creates the root when missing.
  bool writeAtomic(std::string_view name, std::string_view text) const override;

 private:
  // The path for name, or nullopt (logged) when the name is refused.
  std::optional<std::filesystem::path> pathFor(std::string_view name, std::string_view action) const;

  std::filesystem::path root_;
};

// Points the runtime at a data directory: its files live there from now on. The store
// is attached separately (openStore), since it may fall back to memory.
void attachDataDir(Runtime& rt, const std::filesystem::path& dir);

}  // namespace lifespan
