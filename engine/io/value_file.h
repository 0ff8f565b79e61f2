// A file holding one typed array of 32-bit reals (ghost runs). The header names the type and
// count, so a file of any other kind, or a cut-off one, is refused rather than misread.
//
// Layout, little-endian: "QZ5V" | u32 type (1 = float32 array) | u32 count | count x f32.
#pragma once

#include "engine/io/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

inline constexpr char kValueFileMagic[4] = {'Q', 'Z', '5', 'V'};
inline constexpr uint32_t kValueTypeFloatArray = 1;

std::string encode_float_array(const std::vector<float>& values);
// nullopt unless bytes are exactly one float array: right magic, type and total length.
std::optional<std::vector<float>> decode_float_array(std::string_view bytes);

// Atomic, like every write of player data.
bool write_float_array(const fs::path& path, const std::vector<float>& values);
std::optional<std::vector<float>> read_float_array(const fs::path& path);

}  // namespace eng
