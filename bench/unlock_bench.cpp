// Unlocking as a wallet holder meets it: challenge-signer on a pseudo-terminal, timed from
// the Enter that ends the passphrase to the proof on standard output, against libsodium's
// crypto_pwhash (1 lane) and the argon2 command of libargon2 (4 lanes), each timed whole.
// The wallets ask for 256 MiB and 3 passes. Every run, on either side, follows a pause of
// 3 s, long enough for a virtual machine's host to take freed memory back, as it has by a
// holder's first run of the day. The passphrase is typed 1.5 s after the prompt is ready
// (a person typing), or at once (pasted). Every run's ratio is printed, then the medians.
// Each side runs in a session of its own, as the terminal gives the signer one: with the
// kernel's automatic session groups, a busy machine then shares its processors out alike.
// Usage: unlock_bench SIGNER TOOL ARGON2_COMMAND [RUNS]   (default 5 runs)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/prompt.hpp"

#include "bench_main.hpp"

const char* const bench::kProgram = "unlock_bench";

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kPasses = 3;
constexpr std::uint32_t kKibibytes = 256 * 1024;
constexpr auto kPause = 3s;       // before every run, on both sides
constexpr auto kTyping = 1500ms;  // between the prompt and Enter, as a person types
constexpr int kDefaultRuns = 5;
constexpr const char* kPassphrase = "correct horse";
constexpr const char* kSalt = "0123456789abcdef";  // 16 bytes, as libsodium takes
const std::string kPrompt(cli::kPassphrasePrompt);

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs argv to its end with `input` on standard input and standard output kept; false when
// it fails.
bool run(const std::vector<std::string>& argv, const std::string& input = {},
         std::string* output = nullptr) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    if (output != nullptr) output->append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Unlock {
  double toProofMs = 0;  // Enter to the proof's line feed on standard output
  double toExitMs = 0;   // Enter to the program's end
};

// One signing run on a pseudo-terminal: waits for the prompt and for echo to go off, waits
// `typing`, types the passphrase and Enter, and times what follows.
Unlock signOnTerminal(const std::string& signer, const std::string& wallet,
                      const std::string& challenge, Clock::duration typing) {
  int proofPipe[2];
  if (pipe(proofPipe) != 0) bench::Fail("pipe");
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) bench::Fail("forkpty");
  if (pid == 0) {
    dup2(proofPipe[1], STDOUT_FILENO);
    close(proofPipe[0]);
    execl(signer.c_str(), signer.c_str(), "-wallet", wallet.c_str(), "-challenge",
          challenge.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(proofPipe[1]);
  std::string terminal, proof;
  const auto readReady = [&](int timeoutMs) {
    pollfd fds[2] = {{master, POLLIN, 0}, {proofPipe[0], POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    char buffer[4096];
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) terminal.append(buffer, static_cast<std::size_t>(got));
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = read(proofPipe[0], buffer, sizeof buffer);
      if (got > 0) proof.append(buffer, static_cast<std::size_t>(got));
    }
  };
  const auto deadline = Clock::now() + 60s;
  const auto echoOff = [&] {
    termios settings{};
    return tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
  };
  while ((terminal.find(kPrompt) == std::string::npos || !echoOff()) && Clock::now() < deadline) {
    readReady(1);
  }
  if (terminal.find(kPrompt) == std::string::npos) bench::Fail("no prompt: " + terminal);
  const auto typed = Clock::now() + typing;
  while (Clock::now() < typed) readReady(1);

  const std::string keys = std::string(kPassphrase) + "\r";
  const auto enter = Clock::now();
  (void)!write(master, keys.data(), keys.size());
  Unlock unlock;
  while (proof.find('\n') == std::string::npos && Clock::now() < deadline) readReady(100);
  unlock.toProofMs = msSince(enter);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline) readReady(1);
  unlock.toExitMs = msSince(enter);
  close(master);
  close(proofPipe[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || proof.rfind("{\"public_key\"", 0) != 0) {
    bench::Fail("the signing run gave no proof: " + terminal);
  }
  return unlock;
}

// In a child of its own session, like the other two; the fork is timed too (well under a
// millisecond).
double libsodiumMs() {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    unsigned char key[32];
    _exit(crypto_pwhash(key, sizeof key, kPassphrase, std::strlen(kPassphrase),
                        reinterpret_cast<const unsigned char*>(kSalt), kPasses,
                        std::size_t{kKibibytes} * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0
              ? 0
              : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    bench::Fail("crypto_pwhash failed");
  }
  return msSince(start);
}

double argon2CommandMs(const std::string& command, unsigned lanes) {
  const auto start = Clock::now();
  if (!run({command, kSalt, "-id", "-t", std::to_string(kPasses), "-k", std::to_string(kKibibytes),
            "-p", std::to_string(lanes), "-l", "32", "-r"},
           kPassphrase)) {
    bench::Fail("the argon2 command failed");
  }
  return msSince(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Scenario {
  unsigned lanes;
  Clock::duration typing;
  double goal;  // at most this ratio in every run; 0: no goal of its own
};

struct Paths {
  std::string signer, tool, argon2, dir;
};

std::string issueChallenge(const Paths& paths, const std::string& wallet) {
  std::string text;
  if (!run({paths.tool, "issue", "-wallet", wallet, "-ttl", "600"}, {}, &text)) bench::Fail("issue");
  const std::string path = paths.dir + "/challenge.json";
  std::ofstream(path) << text;
  return path;
}

std::string summary(const Paths& paths, const Scenario& s, int runs) {
  const std::string wallet = paths.dir + "/wallet-" + std::to_string(s.lanes) + ".json";
  const bool oneLane = s.lanes == 1;
  const std::string reference = oneLane ? "libsodium crypto_pwhash" : "argon2 -p 4";
  const double typingS = std::chrono::duration<double>(s.typing).count();
  std::printf("%u lane%s, %.1f s between the prompt and Enter, against %s:\n", s.lanes,
              oneLane ? "" : "s", typingS, reference.c_str());
  std::vector<double> ratios, ours, theirs;
  for (int i = 0; i < runs; ++i) {
    const std::string challenge = issueChallenge(paths, wallet);
    std::this_thread::sleep_for(kPause);
    const Unlock unlock = signOnTerminal(paths.signer, wallet, challenge, s.typing);
    std::this_thread::sleep_for(kPause);
    const double other = oneLane ? libsodiumMs() : argon2CommandMs(paths.argon2, s.lanes);
    ours.push_back(unlock.toProofMs);
    theirs.push_back(other);
    ratios.push_back(unlock.toProofMs / other);
    std::printf("  run %d: Enter to proof %6.1f ms (to exit %6.1f ms), %s %6.1f ms, ratio %.2f\n",
                i + 1, unlock.toProofMs, unlock.toExitMs, reference.c_str(), other,
                ratios.back());
    std::fflush(stdout);
  }
  char line[256];
  std::string ratioList;
  for (const double r : ratios) {
    std::snprintf(line, sizeof line, " %.2f", r);
    ratioList += line;
  }
  const auto met = std::count_if(ratios.begin(), ratios.end(), [&](double r) { return r <= s.goal; });
  std::string goal;
  if (s.goal > 0) {
    std::snprintf(line, sizeof line, "; %zd of %d runs at most %.2f", met, runs, s.goal);
    goal = line;
  }
  std::snprintf(line, sizeof line,
                "%u lane%s, %.1f s before Enter, over %s:%s (medians %.0f ms vs %.0f ms)", s.lanes,
                oneLane ? "" : "s", typingS, reference.c_str(), ratioList.c_str(), median(ours),
                median(theirs));
  return line + goal;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: unlock_bench SIGNER TOOL ARGON2_COMMAND [RUNS]\n");
    return 2;
  }
  const int runs = argc == 5 ? std::atoi(argv[4]) : kDefaultRuns;
  if (runs < 1) bench::Fail("RUNS must be at least 1");
  if (sodium_init() < 0) bench::Fail("sodium_init failed");
  signal(SIGPIPE, SIG_IGN);

  char dirTemplate[] = "/tmp/unlock_bench.XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) bench::Fail("mkdtemp");
  const Paths paths{argv[1], argv[2], argv[3], dirTemplate};
  const std::string passphraseFile = paths.dir + "/passphrase";
  std::ofstream(passphraseFile) << kPassphrase;
  for (const unsigned lanes : {1u, 4u}) {
    if (!run({paths.tool, "wallet", "-out", paths.dir + "/wallet-" + std::to_string(lanes) + ".json",
              "-encrypt", "-time", std::to_string(kPasses), "-memory", std::to_string(kKibibytes),
              "-threads", std::to_string(lanes), "-passphrase-file", passphraseFile})) {
      bench::Fail("cannot make a wallet with " + paths.tool);
    }
  }

  const Scenario scenarios[] = {
      {1, kTyping, 0.5},
      {4, kTyping, 0.35},
      {1, 0s, 0},  // typed at once: judged against the program before, by the same bench
      {4, 0s, 0},
  };
  std::vector<std::string> lines;
  for (const Scenario& s : scenarios) {
    lines.push_back(summary(paths, s, runs));
    std::printf("\n");
  }
  std::printf("Unlock ratios, Enter to proof over the other's whole call, each run after a %lld s "
              "pause\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kPause).count()));
  for (const auto& line : lines) std::printf("  %s\n", line.c_str());
  std::filesystem::remove_all(paths.dir);
  return 0;
}
