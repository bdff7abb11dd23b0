#pragma once
// The byte format of the store's journal of sets: a file header naming the journal's
// generation, then records, each one write (or a batch's writes) checked by a CRC-32
// and a length, so a torn or garbage tail is told apart from a record and ignored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lifespan::journal {

// One write: a key and its new value, or nullopt when the key is deleted.
using Write = std::pair<std::string_view, std::optional<int>>;

constexpr size_t kHeaderBytes = 20;

// Appends the header of a journal of this generation (1 and up).
void appendHeader(std::string& out, uint64_t generation);
// The generation a header names, or 0 when the bytes are no header of ours.
uint64_t readHeader(std::string_view bytes);

// Appends one record holding these writes, in this order.
void appendRecord(std::string& out, const Write* writes, size_t count);
inline void appendRecord(std::string& out, const Write& write) { appendRecord(out, &write, 1); }

// Calls onWrite(Write) for every write of the whole records at the start of bytes, in
// order, and returns how many bytes they take; the first record that is cut short or
// fails its check ends the walk, and nothing of it is passed on.
template <typename OnWrite>
size_t readRecords(std::string_view bytes, OnWrite&& onWrite);

// ---- implementation

uint32_t crc32(std::string_view bytes);
// The length of the whole record at the start of bytes, or 0 when there is none.
size_t checkedRecordBytes(std::string_view bytes);

namespace detail {
inline uint32_t load32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
}  // namespace detail

template <typename OnWrite>
size_t readRecords(std::string_view bytes, OnWrite&& onWrite) {
  size_t at = 0;
  while (size_t recordBytes = checkedRecordBytes(bytes.substr(at))) {
    // Checked already: every write inside is whole.
    std::string_view payload = bytes.substr(at + 8, recordBytes - 8);
    while (!payload.empty()) {
      const bool set = payload[0] == 1;
      const uint32_t keyBytes = detail::load32(payload.data() + 1);
      std::string_view key = payload.substr(5, keyBytes);
      std::optional<int> value;
      if (set) value = static_cast<int>(detail::load32(payload.data() + 5 + keyBytes));
      onWrite(Write{key, value});
      payload.remove_prefix(5 + keyBytes + (set ? 4 : 0));
    }
    at += recordBytes;
  }
  return at;
}

}  // namespace lifespan::journal
