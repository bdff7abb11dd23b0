#pragma once
// Whole text files in one directory (settings, records), replaced atomically so a
// crash or power loss leaves either the old or the new content, never a mix.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lifespan {

class TextFiles {
 public:
  // Nothing is touched on disk until a call needs it.
  explicit TextFiles(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // A name is a plain file name directly in the root: empty names, ".", "..", and
  // names holding '/', '\\' or NUL are refused (logged) by every call below.
  static bool validName(std::string_view name);

  // True when a regular file of that name exists.
  bool exists(std::string_view name) const;
  // The whole file, or nullopt when it is missing (silently) or unreadable (logged).
  [[nodiscard]] std::optional<std::string> readAll(std::string_view name) const;
  // Deletes the file: true when one was removed, false when there was none or on error
  // (logged).
  bool remove(std::string_view name) const;
  // Replaces the file with text: a temporary in the same directory, fsynced, renamed
  // over the target, then the directory fsynced. Creates the root when missing.
  // False (logged) on any error, with the old file left as it was.
  [[nodiscard]] bool writeAtomic(std::string_view name, std::string_view text) const;

 private:
  // The path for name, or nullopt (logged) when the name is refused.
  std::optional<std::filesystem::path> pathFor(std::string_view name, std::string_view action) const;

  std::filesystem::path root_;
};

}  // namespace lifespan
