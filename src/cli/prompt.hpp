// The passphrase prompt: standard input must be an interactive terminal (a console on
// Windows); the prompt goes to standard error and the typed line is read without echo.
#pragma once

#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "base/secret_buffer.hpp"

namespace cli {

inline constexpr std::string_view kPassphrasePrompt = "Local wallet passphrase: ";
inline constexpr std::string_view kNotInteractiveMessage =
    "unlock the wallet in an interactive terminal";

// Fails with "unlock the wallet in an interactive terminal" (nothing written, nothing read)
// when standard input is not a terminal; otherwise writes `prompt` to standard error, reads
// one line without echo, writes one line feed to standard error, and returns the bytes.
// On failure the bytes collected so far are wiped and only the error is returned.
// `whenReading`, when given, is called once the prompt is shown with echo off and the read
// is about to start, and never for a run refused before that.
base::Result<base::SecretBuffer> ReadPassphrase(std::string_view prompt = kPassphrasePrompt,
                                                const std::function<void()>& whenReading = {});

}  // namespace cli
