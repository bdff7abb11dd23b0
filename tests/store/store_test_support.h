#pragma once
// Shared by the store tests: a private temporary directory, whole-file helpers, and a
// log search by substrings (store messages carry paths that vary per run).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/core/log.h"

namespace lifespan::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lifespan-store-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// How many captured lines at this level contain every one of the parts.
inline int logCount(LogLevel level, std::initializer_list<std::string_view> parts) {
  int n = 0;
  for (const LogLine& line : Log::lines()) {
    if (line.level != level) continue;
    bool all = true;
    for (std::string_view part : parts) all = all && line.text.find(part) != std::string::npos;
    n += all;
  }
  return n;
}

inline int errorCount() {
  int n = 0;
  for (const LogLine& line : Log::lines()) n += line.level == LogLevel::Error;
  return n;
}

}  // namespace lifespan::test
