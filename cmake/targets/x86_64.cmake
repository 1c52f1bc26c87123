# 64-bit x86: what the build and its checks take from the target architecture. Every build
# names one target (TARGET_ARCH, from its toolchain file or the build machine); adding a target
# is a file like this one, its toolchain file and preset, and its rows in the sandbox's
# allowlist (src/sandbox/allowlist_linux.cpp).

# Control-flow protection: Intel CET's indirect-branch targets and shadow-stack
# compatibility, and the GNU property note readelf shows for them in every object.
set(TARGET_CONTROL_FLOW_FLAGS -fcf-protection=full)
set(TARGET_CONTROL_FLOW_NOTE "x86 feature: IBT, SHSTK")
# The sandbox filter's architecture, as libseccomp names it.
set(TARGET_SECCOMP_ARCH x86_64)
# The architecture in the release files' names, and the .deb's.
set(TARGET_RELEASE_ARCH x86_64)
set(TARGET_DEB_ARCH amd64)
# Argon2id's block functions: the AVX2 and AVX-512 ones beside the portable, chosen at run time.
set(TARGET_ARGON2_BLOCKS x86)
