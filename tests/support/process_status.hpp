// A figure from a process's /proc status file, for tests that watch what a process maps
// or keeps resident (Linux only; elsewhere there is no such file and no figure).
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// The KiB of `field` ("VmSize": the address space mapped, "VmHWM": the peak resident) in
// /proc/<process>/status, "self" for this process; none where the file or field is missing.
inline std::optional<std::uint64_t> StatusKiB(std::string_view field,
                                              const std::string& process = "self") {
  std::ifstream status("/proc/" + process + "/status");
  const std::string name = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name)) return std::stoull(line.substr(name.size()));
  }
  return std::nullopt;
}

}  // namespace test_support
