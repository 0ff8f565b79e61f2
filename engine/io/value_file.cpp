// Encoding of the typed float-array file. Byte order is fixed so files move between machines,
// and the length must match the count exactly.
#include "engine/io/value_file.h"

#include <bit>
#include <cstring>

namespace eng {

namespace {

// Writes floats as their raw 32-bit patterns behind a 12-byte header, and reads them back only
// after the header and length agree. Both directions work on byte strings in memory, with thin
// file functions on top.
constexpr size_t kHeader = 12;

void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

uint32_t get_u32(std::string_view b, size_t at) {
    uint32_t v = 0;
    // Going through uint8_t stops bytes of 0x80 and up from sign-extending over the higher bits.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

}  // namespace

std::string encode_float_array(const std::vector<float>& values) {
    std::string out;
    out.reserve(kHeader + values.size() * 4);
    out.append(kValueFileMagic, 4);
    put_u32(out, kValueTypeFloatArray);
    put_u32(out, uint32_t(values.size()));
    // Copying bits rather than converting values preserves negative zero and infinities exactly.
    for (float f : values) put_u32(out, std::bit_cast<uint32_t>(f));
    return out;
}

std::optional<std::vector<float>> decode_float_array(std::string_view bytes) {
    if (bytes.size() < kHeader || std::memcmp(bytes.data(), kValueFileMagic, 4) != 0) return std::nullopt;
    if (get_u32(bytes, 4) != kValueTypeFloatArray) return std::nullopt;
    // Held in 64 bits so that count * 4 cannot wrap; three floats need exactly 24 bytes in total.
    uint64_t count = get_u32(bytes, 8);
    if (bytes.size() != kHeader + count * 4) return std::nullopt;
    std::vector<float> out(static_cast<size_t>(count));
    for (size_t i = 0; i < out.size(); ++i) out[i] = std::bit_cast<float>(get_u32(bytes, kHeader + i * 4));
    return out;
}

bool write_float_array(const fs::path& path, const std::vector<float>& values) {
    // The header stores the count in 32 bits, so a longer array would be written with a wrong
    // count.
    if (values.size() > UINT32_MAX) return false;
    return write_file_atomic(path, encode_float_array(values));
}

std::optional<std::vector<float>> read_float_array(const fs::path& path) {
    auto bytes = read_file(path);
    if (!bytes) return std::nullopt;
    return decode_float_array(*bytes);
}

}  // namespace eng
