// The Windows sandbox: process mitigation policies, applied once the input files are read.
// Argon2id's threads and the prompt's duplicated console handle still work under all of
// them; each one the system refuses is skipped and the run goes on.
#include <windows.h>

#include "sandbox/mitigation_windows.hpp"
#include "sandbox/sandbox.hpp"

namespace sandbox {
namespace {

using SetPolicyFn = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);

// Looked up at run time: Windows before 8 has no SetProcessMitigationPolicy, and a program
// that imported it would not start there at all.
SetPolicyFn findSetPolicy() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  const FARPROC found = GetProcAddress(kernel, "SetProcessMitigationPolicy");
  return reinterpret_cast<SetPolicyFn>(reinterpret_cast<void (*)()>(found));
}

bool present(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Each of these policies is one DWORD of flags, and that word alone is passed: MinGW-w64
// declares the dynamic-code policy 8 bytes long (its bit-fields overflow the word), a
// length Windows refuses.
template <class Policy>
PolicyOutcome apply(SetPolicyFn setPolicy, std::string_view name, PROCESS_MITIGATION_POLICY kind,
                    const Policy& policy) {
  DWORD flags = policy.Flags;
  PolicyOutcome outcome{name, true, false};
  outcome.applied = setPolicy != nullptr && setPolicy(kind, &flags, sizeof flags) != FALSE;
  return outcome;
}

}  // namespace

std::vector<PolicyOutcome> ApplyMitigationPolicies() {
  const SetPolicyFn setPolicy = findSetPolicy();
  std::vector<PolicyOutcome> outcomes;

  // No code made at run time: nothing here compiles or maps executable code.
  PROCESS_MITIGATION_DYNAMIC_CODE_POLICY dynamicCode{};
  dynamicCode.ProhibitDynamicCode = 1;
  outcomes.push_back(apply(setPolicy, "dynamic code", ProcessDynamicCodePolicy, dynamicCode));

  // No DLLs injected through the legacy extension points (AppInit DLLs, hooks, IMEs).
  PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensionPoints{};
  extensionPoints.DisableExtensionPoints = 1;
  outcomes.push_back(
      apply(setPolicy, "extension points", ProcessExtensionPointDisablePolicy, extensionPoints));

  // Any DLL still loaded comes from System32, never from a share or a low-integrity folder.
  PROCESS_MITIGATION_IMAGE_LOAD_POLICY imageLoad{};
  imageLoad.NoRemoteImages = 1;
  imageLoad.NoLowMandatoryLabelImages = 1;
  imageLoad.PreferSystem32Images = 1;
  outcomes.push_back(apply(setPolicy, "image load", ProcessImageLoadPolicy, imageLoad));

  // A use of an invalid handle raises an exception instead of failing quietly. A missing
  // standard stream is such a handle, and the program reports a failed write to it as a
  // message: with one missing, the policy is left out so that message still comes.
  PROCESS_MITIGATION_STRICT_HANDLE_CHECK_POLICY strictHandles{};
  strictHandles.RaiseExceptionOnInvalidHandleReference = 1;
  strictHandles.HandleExceptionsPermanentlyEnabled = 1;
  if (present(STD_INPUT_HANDLE) && present(STD_OUTPUT_HANDLE) && present(STD_ERROR_HANDLE)) {
    outcomes.push_back(
        apply(setPolicy, "strict handles", ProcessStrictHandleCheckPolicy, strictHandles));
  } else {
    outcomes.push_back({"strict handles", false, false});
  }
  return outcomes;
}

base::Result<void> Confine() {
  (void)ApplyMitigationPolicies();
  return {};
}

}  // namespace sandbox
