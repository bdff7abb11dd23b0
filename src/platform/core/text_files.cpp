/*
 * Checks file names and keeps text files in a map that lives as long as its object. Each operation
 * passes its name through checkName first, so a refused name is logged and never reaches the map.
 */
#include "platform/core/text_files.h"

#include <cstdio>

#include "platform/core/log.h"

namespace lifespan {
namespace {

// Names may come from outside; control bytes are shown escaped so the log stays readable.
std::string printable(std::string_view name) {
  std::string out;
  for (char ch : name) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
    // would be escaped, breaking UTF-8 names.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      // Holds four characters and the closing NUL, as in \x1b.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

bool TextFiles::validName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end after the
  // backslash.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool TextFiles::checkName(std::string_view name, std::string_view action, std::string_view where) {
  if (validName(name)) return true;
  Log::error("text files: refusing to " + std::string(action) + " \"" + printable(name) + "\" in " +
             std::string(where) + ": not a plain file name");
  return false;
}

bool MemoryTextFiles::exists(std::string_view name) const {
  return checkName(name, "look for", "memory") && files_.find(name) != files_.end();
}

std::optional<std::string> MemoryTextFiles::readAll(std::string_view name) const {
  if (!checkName(name, "read", "memory")) return std::nullopt;
  auto it = files_.find(name);
  return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool MemoryTextFiles::remove(std::string_view name) const {
  if (!checkName(name, "remove", "memory")) return false;
  // Looks up by view, then erases by iterator, so no temporary string is built.
  auto it = files_.find(name);
  if (it == files_.end()) return false;
  files_.erase(it);
  return true;
}

bool MemoryTextFiles::writeAtomic(std::string_view name, std::string_view text) const {
  if (!checkName(name, "write", "memory")) return false;
  files_.insert_or_assign(std::string(name), std::string(text));
  return true;
}

}  // namespace lifespan
