/*
 * Keeps each linked program in a file named by a hash of the driver text and both shader sources,
 * so a change to any of them leads to another file. A caller takes the key, tries to load it and,
 * on 0, compiles and saves under the same key. Loading checks the header before the driver sees
 * the binary, and file errors count as a miss.
 */
#include "platform/render/program_cache.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/core/byte_hash.h"
#include "platform/store/data_dir.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

// An entry: this header, then the driver's binary of the program.
struct EntryHeader {
  // Stored as raw memory in the machine's own byte order, so a change to these fields needs a new
  // version number for old entries to be refused.
  char magic[4] = {'L', 'S', 'P', 'B'};
  uint32_t version = 1;
  uint64_t key = 0;
  uint32_t format = 0;
  uint32_t length = 0;
};
// A program's binary is tens of kilobytes; anything far larger is not one of ours.
[[maybe_unused]] constexpr uint32_t kMaxBinary = 64u << 20;  // (the browser keeps none)

}  // namespace

ProgramCache::ProgramCache(fs::path dir, std::string_view driver) : dir_(std::move(dir)) {
  ByteHash h;
  h.text(driver);
  driverHash_ = h.h;
}

fs::path ProgramCache::defaultDir() {
  const fs::path root = defaultCacheDir();
  // An empty root must stay empty: appending to it would give a relative path and switch the cache
  // on in the working directory.
  return root.empty() ? fs::path() : root / "programs";
}

uint64_t ProgramCache::key(std::string_view vertexSource, std::string_view fragmentSource) const {
  ByteHash h;
  h.value(driverHash_);
  h.text(vertexSource);
  h.text(fragmentSource);
  return h.h;
}

fs::path ProgramCache::file(uint64_t key) const {
  char name[32];
  // Padded to 16 hex digits, so key 255 becomes 00000000000000ff.bin; that is 20 characters, well
  // within the buffer.
  std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(key));
  return dir_ / name;
}

GLuint ProgramCache::load(uint64_t key) const {
#ifdef __EMSCRIPTEN__
  (void)key;
  return 0;
#else
  if (!enabled()) return 0;
  const fs::path path = file(key);
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  EntryHeader header;
  std::vector<char> binary;
  // The tests stop at the first failure, so fields are compared only after a full header was read,
  // and the length is bounded before it sizes the buffer.
  bool ours = bool(in.read(reinterpret_cast<char*>(&header), sizeof header)) &&
              std::memcmp(header.magic, EntryHeader{}.magic, 4) == 0 && header.version == EntryHeader{}.version &&
              header.key == key && header.length > 0 && header.length <= kMaxBinary;
  if (ours) {
    binary.resize(header.length);
    // The file must also end exactly where the header says; extra bytes make it invalid.
    ours = bool(in.read(binary.data(), std::streamsize(binary.size()))) && in.peek() == EOF;
  }
  in.close();
  GLuint program = 0;
  if (ours) {
    program = glCreateProgram();
    glProgramBinary(program, GLenum(header.format), binary.data(), GLsizei(binary.size()));
    GLint linked = 0;
    // The driver reports a refused binary through the link status, just as for a failed link.
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // Truncated, foreign, or from a driver that no longer takes it: compiled afresh.
  std::error_code ec;
  if (!program) fs::remove(path, ec);
  return program;
#endif
}

void ProgramCache::save(uint64_t key, GLuint program) const {
#ifdef __EMSCRIPTEN__
  (void)key;
  (void)program;
#else
  if (!enabled()) return;
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  // A length of 0 means the driver offers no binary for this program.
  if (length <= 0 || uint32_t(length) > kMaxBinary) return;
  std::vector<char> binary(static_cast<size_t>(length));
  GLenum format = 0;
  GLsizei written = 0;
  glGetProgramBinary(program, length, &written, &format, binary.data());
  if (written <= 0) return;
  EntryHeader header;
  header.key = key;
  header.format = uint32_t(format);
  // Records the bytes actually written, which may be fewer than the length asked for, since load
  // expects the file to end there.
  header.length = uint32_t(written);
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) return;
  // Written beside and renamed over, so a launch never reads half an entry.
  const fs::path path = file(key);
  // The process id keeps two running copies from writing to the same temporary file.
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(getpid());
  {
    // The block closes the stream before the rename, so buffered bytes reach the file first.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(binary.data(), written);
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
#endif
}

}  // namespace lifespan
