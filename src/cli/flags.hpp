// Command-line options in the single-dash style: -name value, -name=value, --name value.
// Parsing stops at the first argument that is not an option, at a lone "-", or after "--".
// An option's value is the next argument even when it starts with a dash; a repeated
// option keeps its last value; -h and -help ask for the usage text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class FlagSet {
 public:
  enum class Status { Ok, Help, Error };

  struct Outcome {
    Status status = Status::Ok;
    std::string error;               // the line to print before the usage text, with Status::Error
    std::vector<std::string> rest;   // the arguments after the options
  };

  explicit FlagSet(std::string programName) : programName_(std::move(programName)) {}

  // `valueName` is the word shown after the option in the usage text.
  void String(std::string_view name, std::string_view usage, std::string* target,
              std::string_view valueName = "string");
  void Bool(std::string_view name, std::string_view usage, bool* target);

  // Parses the arguments that follow the program name.
  Outcome Parse(std::span<const std::string> args);

  // Whether the last Parse met the option, whatever value it gave.
  bool Given(std::string_view name) const;

  // "Usage of <program>:" and one entry per option, in alphabetical order.
  std::string Usage() const;

 private:
  struct Option {
    std::string_view name;
    std::string_view usage;
    std::string_view valueName;  // empty for a bool option
    std::string* text = nullptr;
    bool* flag = nullptr;
    bool given = false;
  };
  Option* find(std::string_view name);
  const Option* find(std::string_view name) const;

  std::string programName_;
  std::vector<Option> options_;
};

// Parses a program's options and shows the user what a request for help or a wrong command
// line calls for: the usage text on standard error, after the error line if there is one.
// Arguments left after the options are a wrong command line too. Returns Status::Ok when
// the program should go on.
FlagSet::Status ParseOptions(FlagSet& flags, std::span<const std::string> args);

}  // namespace cli
