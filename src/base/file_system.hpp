// The operating-system calls behind base/file.hpp, one implementation per platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/file.hpp"

namespace base::os {

inline constexpr std::intptr_t kNoHandle = -1;

// Errors: "open <path>: <reason>", "read <path>: <reason>", "write <path>: <reason>".
Result<std::intptr_t> OpenForReading(const std::string& path, bool noWait);
Result<FileInfo> QueryInfo(std::intptr_t handle, const std::string& path);
// Returns the number of bytes read; 0 at end of file.
Result<std::size_t> ReadSome(std::intptr_t handle, const std::string& path, std::span<char> into);
void Close(std::intptr_t handle) noexcept;
Result<void> CreateExclusive(const std::string& path, std::span<const std::uint8_t> content);

}  // namespace base::os
