// The Windows mitigation policies, applied to this test process: each is asked for, and
// what the signer does after Confine still works (a duplicated console-type handle, worker
// threads). Wine takes the calls without enforcing them, so there only the attempts and
// the work afterwards can be seen.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sandbox/mitigation_windows.hpp"

namespace {

bool standardHandlesPresent() {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  }
  return true;
}

TEST(MitigationPolicies, AreAskedForAndLeaveThreadsAndHandlesWorking) {
  const std::vector<sandbox::PolicyOutcome> outcomes = sandbox::ApplyMitigationPolicies();
  const std::vector<std::string> expected = {"dynamic code", "extension points", "image load",
                                             "strict handles"};
  ASSERT_EQ(outcomes.size(), expected.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    EXPECT_EQ(outcomes[i].policy, expected[i]);
    const bool shouldAttempt = expected[i] != "strict handles" || standardHandlesPresent();
    EXPECT_EQ(outcomes[i].attempted, shouldAttempt);
    if (!outcomes[i].attempted) {
      EXPECT_FALSE(outcomes[i].applied);
    }
    RecordProperty(expected[i], outcomes[i].applied ? "applied" : "not applied");
  }

  // Where the system reports the policies back, the ones it took are in force.
  using GetPolicyFn = BOOL(WINAPI*)(HANDLE, PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
  const auto getPolicy = reinterpret_cast<GetPolicyFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessMitigationPolicy")));
  // Each policy reads back as one DWORD of flags (see sandbox_windows.cpp). A system that
  // answers without filling it in (Wine's stub) reports nothing.
  constexpr DWORD kUntouched = 0xFFFFFFFF;
  const auto readBack = [&](PROCESS_MITIGATION_POLICY kind, DWORD& flags) {
    flags = kUntouched;
    return getPolicy != nullptr && getPolicy(GetCurrentProcess(), kind, &flags, sizeof flags) &&
           flags != kUntouched;
  };
  PROCESS_MITIGATION_DYNAMIC_CODE_POLICY dynamicCode{};
  if (outcomes[0].applied && readBack(ProcessDynamicCodePolicy, dynamicCode.Flags)) {
    EXPECT_EQ(dynamicCode.ProhibitDynamicCode, 1u);
  }
  PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensionPoints{};
  if (outcomes[1].applied && readBack(ProcessExtensionPointDisablePolicy, extensionPoints.Flags)) {
    EXPECT_EQ(extensionPoints.DisableExtensionPoints, 1u);
  }
  PROCESS_MITIGATION_IMAGE_LOAD_POLICY imageLoad{};
  if (outcomes[2].applied && readBack(ProcessImageLoadPolicy, imageLoad.Flags)) {
    EXPECT_EQ(imageLoad.NoRemoteImages, 1u);
    EXPECT_EQ(imageLoad.NoLowMandatoryLabelImages, 1u);
    EXPECT_EQ(imageLoad.PreferSystem32Images, 1u);
  }

  // The prompt duplicates its console input handle: a handle of this process duplicates.
  const HANDLE process = GetCurrentProcess();
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  HANDLE duplicate = nullptr;
  ASSERT_TRUE(DuplicateHandle(process, event, process, &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(SetEvent(duplicate));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(duplicate));
  EXPECT_TRUE(CloseHandle(event));

  // Argon2id's lanes run on worker threads.
  int lanes = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&lanes] { __atomic_add_fetch(&lanes, 1, __ATOMIC_SEQ_CST); });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(lanes, 4);
}

}  // namespace
