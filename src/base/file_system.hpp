// The operating-system calls behind base/file.hpp, one implementation per platform.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/file.hpp"

namespace base::os {

inline constexpr std::intptr_t kNoHandle = -1;

// The one place per platform that writes every byte: files here, the standard streams in
// cli. Errors: "open <path>: <reason>", "read <path>: <reason>", "write <path>: <reason>".
// Opening never waits for a writer on a named pipe; reads then wait for data as usual, and
// a pipe that no writer holds open reads as empty.
Result<std::intptr_t> OpenForReading(const std::string& path,
                                     PipeOpening opening = PipeOpening::kNoWait);
// The process's standard input, which Close must not be given.
std::intptr_t StandardInput();
Result<FileInfo> QueryInfo(std::intptr_t handle, const std::string& path);
// Returns the number of bytes read; 0 at end of file.
Result<std::size_t> ReadSome(std::intptr_t handle, const std::string& path, std::span<char> into);
void Close(std::intptr_t handle) noexcept;
// Writes every byte, however many calls that takes; `name` is for the message only.
Result<void> WriteAll(std::intptr_t handle, const std::string& name,
                      std::span<const std::uint8_t> bytes);
// Writes, flushes to the disk (the file, and its folder where the system needs that), then
// closes; removes the file when any step fails.
Result<void> CreateExclusive(const std::string& path, std::span<const std::uint8_t> content);

}  // namespace base::os
