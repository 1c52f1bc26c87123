// A build step: compiles the allowlist with libseccomp and writes its BPF program as a C++
// header, so that the sandbox loads a finished program with one system call and nothing is
// compiled at run time. The places where the program compares with the process id are listed
// beside it, for Confine to fill in, and the architecture it is for, which the build names
// (the target's, whatever machine runs this step).
// Usage: export_allowlist ARCH OUTPUT_HEADER   (ARCH as libseccomp names it: x86_64, aarch64)
#include <linux/filter.h>
#include <seccomp.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sandbox/allowlist_linux.hpp"

namespace {

int fail(const char* what, int error) {
  std::fprintf(stderr, "export_allowlist: %s: %s\n", what, std::strerror(error));
  return 1;
}

// The program as libseccomp writes it out.
bool exportProgram(scmp_filter_ctx filter, std::vector<sock_filter>* program, int* error) {
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) {
    *error = errno;
    return false;
  }
  bool ok = false;
  if (const int rc = seccomp_export_bpf(filter, fileno(scratch)); rc != 0) {
    *error = -rc;
  } else if (const long bytes = std::ftell(scratch);
             bytes <= 0 || bytes % static_cast<long>(sizeof(sock_filter)) != 0) {
    *error = EIO;
  } else {
    std::rewind(scratch);
    program->resize(static_cast<std::size_t>(bytes) / sizeof(sock_filter));
    ok = std::fread(program->data(), sizeof(sock_filter), program->size(), scratch) ==
         program->size();
    if (!ok) *error = EIO;
  }
  std::fclose(scratch);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: export_allowlist ARCH OUTPUT_HEADER\n");
    return 2;
  }
  const char* const archName = argv[1];
  const char* const header = argv[2];
  const std::uint32_t arch = seccomp_arch_resolve_name(archName);
  if (arch == 0) return fail(archName, EINVAL);
  int error = 0;
  scmp_filter_ctx filter = sandbox::compileAllowlist(sandbox::kProcessIdPlaceholder, arch, &error);
  if (filter == nullptr) return fail("rule", error);
  std::vector<sock_filter> program;
  const bool exported = exportProgram(filter, &program, &error);
  seccomp_release(filter);
  if (!exported) return fail("seccomp_export_bpf", error);

  // The placeholder may only stand where a jump compares the accumulator with it: anywhere
  // else, writing a process id over it would change what the program means.
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (program[i].k != sandbox::kProcessIdPlaceholder) continue;
    if (program[i].code != (BPF_JMP | BPF_JEQ | BPF_K)) {
      return fail("the process id placeholder outside a comparison", EINVAL);
    }
    slots.push_back(i);
  }
  if (slots.empty()) return fail("no comparison with the process id", EINVAL);

  std::FILE* out = std::fopen(header, "w");
  if (out == nullptr) return fail(header, errno);
  std::fprintf(out,
               "// Written by export_allowlist from allowlist_linux.cpp while the build ran.\n"
               "#pragma once\n\n"
               "#include <linux/filter.h>\n\n"
               "#include <cstddef>\n"
               "#include <cstdint>\n\n"
               "namespace sandbox::compiled {\n\n"
               "// The architecture the program admits (%s), as the kernel's AUDIT_ARCH_ value.\n"
               "inline constexpr std::uint32_t kArch = 0x%08x;\n\n"
               "inline constexpr sock_filter kProgram[] = {\n",
               archName, arch);
  for (const sock_filter& op : program) {
    std::fprintf(out, "    {0x%04x, %u, %u, 0x%08x},\n", op.code, op.jt, op.jf, op.k);
  }
  std::fprintf(out,
               "};\n\n"
               "// The comparisons with the process id.\n"
               "inline constexpr std::size_t kProcessIdSlots[] = {");
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::fprintf(out, "%s%zu", i == 0 ? "" : ", ", slots[i]);
  }
  std::fprintf(out, "};\n\n}  // namespace sandbox::compiled\n");
  if (std::fclose(out) != 0) return fail(header, errno);
  return 0;
}
