#include "platform/store/set_journal.h"

#include <array>

namespace lifespan::journal {
namespace {

// Little-endian on every host, so a journal reads back wherever it was written.
constexpr char kMagic[8] = {'L', 'S', 'S', 'E', 'T', 'S', '0', '1'};
constexpr char kSet = 1;
constexpr char kDelete = 2;
// A record longer than this is garbage: a batch of the whole store is far smaller.
constexpr uint32_t kMaxPayloadBytes = 64u << 20;

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

void put32(std::string& out, uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  out.append(b, 4);
}

void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void appendHeader(std::string& out, uint64_t generation) {
  const size_t start = out.size();
  out.append(kMagic, sizeof kMagic);
  put64(out, generation);
  put32(out, crc32(std::string_view(out).substr(start)));
}

uint64_t readHeader(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic))
    return 0;
  if (detail::load32(bytes.data() + 16) != crc32(bytes.substr(0, 16))) return 0;
  return uint64_t{detail::load32(bytes.data() + 8)} | uint64_t{detail::load32(bytes.data() + 12)} << 32;
}

void appendRecord(std::string& out, const Write* writes, size_t count) {
  const size_t start = out.size();
  out.append(8, '\0');  // length and check, once the payload is there
  for (size_t i = 0; i < count; ++i) {
    const auto& [key, value] = writes[i];
    out.push_back(value ? kSet : kDelete);
    put32(out, static_cast<uint32_t>(key.size()));
    out.append(key.data() ? key.data() : "", key.size());
    if (value) put32(out, static_cast<uint32_t>(*value));
  }
  const std::string_view payload = std::string_view(out).substr(start + 8);
  const uint32_t payloadBytes = static_cast<uint32_t>(payload.size());
  const uint32_t check = crc32(payload);
  for (int i = 0; i < 4; ++i) {
    out[start + size_t(i)] = static_cast<char>(payloadBytes >> (8 * i));
    out[start + 4 + size_t(i)] = static_cast<char>(check >> (8 * i));
  }
}

size_t checkedRecordBytes(std::string_view bytes) {
  if (bytes.size() < 8) return 0;
  const uint32_t payloadBytes = detail::load32(bytes.data());
  // Zeros (a file extended but never written) are no record either.
  if (payloadBytes == 0 || payloadBytes > kMaxPayloadBytes || bytes.size() - 8 < payloadBytes) return 0;
  std::string_view payload = bytes.substr(8, payloadBytes);
  if (detail::load32(bytes.data() + 4) != crc32(payload)) return 0;
  // The check passed, but a record of another layout must not be misread.
  while (!payload.empty()) {
    if (payload.size() < 5 || (payload[0] != kSet && payload[0] != kDelete)) return 0;
    const uint64_t writeBytes = 5 + uint64_t{detail::load32(payload.data() + 1)} + (payload[0] == kSet ? 4 : 0);
    if (writeBytes > payload.size()) return 0;
    payload.remove_prefix(size_t(writeBytes));
  }
  return 8 + size_t(payloadBytes);
}

}  // namespace lifespan::journal
