# 64-bit ARM (arm64): what the build and its checks take from the target architecture (see
# x86_64.cmake).

# Control-flow protection: branch target identification and return-address signing, and the
# GNU property note readelf shows for them in every object.
set(TARGET_CONTROL_FLOW_FLAGS -mbranch-protection=standard)
set(TARGET_CONTROL_FLOW_NOTE "AArch64 feature: BTI, PAC")
set(TARGET_SECCOMP_ARCH aarch64)
set(TARGET_RELEASE_ARCH aarch64)
set(TARGET_DEB_ARCH arm64)
# Argon2id's block functions: the portable one alone.
set(TARGET_ARGON2_BLOCKS portable)
