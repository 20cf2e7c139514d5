// Scratch files for fuzz cases and regression replays: a private folder per process under the
// system's temporary folder, removed when the process ends normally. The entry points that
// open files by name get a real file on disk, as a host would hand them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace faxfuzz {

using Bytes = std::vector<std::uint8_t>;

// The path of name inside this process's scratch folder (created on first use).
std::string ScratchPath(const std::string& name);

// Replaces the file at path with bytes; false unless all of them reached the file.
bool WriteWhole(const std::string& path, const Bytes& bytes);

// Up to limit bytes from the start of the file at path (files grown sparse by an append far
// into the file are never read whole); nullopt when the file cannot be opened or read, which
// is not the same finding as a file whose bytes changed.
std::optional<Bytes> ReadPrefix(const std::string& path, std::size_t limit);

// The file's length in bytes, or -1 when it cannot be examined.
std::int64_t FileLength(const std::string& path);

}  // namespace faxfuzz
