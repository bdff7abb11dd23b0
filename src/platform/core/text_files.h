#pragma once
// Whole text files by plain name (the shop's selections, records): the interface the
// game reads and writes through. The app attaches the data directory's files; until
// then a runtime keeps them in memory, so tests and tools never touch the disk.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lifespan {

class TextFiles {
 public:
  virtual ~TextFiles() = default;

  // A name is a plain file name: empty names, ".", "..", and names holding '/', '\\'
  // or NUL are refused (logged) by every call below.
  static bool validName(std::string_view name);

  // True when a file of that name exists.
  virtual bool exists(std::string_view name) const = 0;
  // The whole file, or nullopt when it is missing (silently) or unreadable (logged).
  [[nodiscard]] virtual std::optional<std::string> readAll(std::string_view name) const = 0;
  // Deletes the file: true when one was removed, false when there was none or on error
  // (logged).
  virtual bool remove(std::string_view name) const = 0;
  // Replaces the file with text in one step: afterwards it holds the old text or the
  // new, never a mix. False (logged) on any error, with the old file left as it was.
  [[nodiscard]] virtual bool writeAtomic(std::string_view name, std::string_view text) const = 0;

 protected:
  // validName, logging the refusal of `action` on name in `where`.
  static bool checkName(std::string_view name, std::string_view action, std::string_view where);
};

// Files kept in memory for the runtime's lifetime.
class MemoryTextFiles final : public TextFiles {
 public:
  bool exists(std::string_view name) const override;
  std::optional<std::string> readAll(std::string_view name) const override;
  bool remove(std::string_view name) const override;
  bool writeAtomic(std::string_view name, std::string_view text) const override;

 private:
  mutable std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace lifespan
