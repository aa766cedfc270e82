// Files the benchmarks lay out on disk before they run.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace bench {

// Writes the bytes as the whole file, making its folders first.
inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace bench
