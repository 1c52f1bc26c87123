/*
 * Options are registered with a pointer to the caller's variable, and parsing writes into those
 * variables while it walks the arguments from left to right. An error therefore leaves the values
 * of earlier arguments already stored. ParseOptions runs the parse and prints what the user needs
 * to see, so its callers only act on the status.
 */
#include "cli/flags.hpp"

#include <algorithm>
#include <utility>

#include "cli/output.hpp"

namespace cli {
namespace {

bool parseBool(std::string_view text, bool& value) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == t) return value = true, true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == f) return value = false, true;
  }
  return false;
}

}  // namespace

// The texts are kept as views and the target as a pointer, so all of them must outlive the set.
// The flag pointer stays null, which tells Parse that this option takes a value.
void FlagSet::String(std::string_view name, std::string_view usage, std::string* target,
                     std::string_view valueName) {
  options_.push_back({name, usage, valueName, target, nullptr});
}

void FlagSet::Bool(std::string_view name, std::string_view usage, bool* target) {
  options_.push_back({name, usage, "", nullptr, target});
}

FlagSet::Option* FlagSet::find(std::string_view name) {
  return const_cast<Option*>(std::as_const(*this).find(name));
}

const FlagSet::Option* FlagSet::find(std::string_view name) const {
  const auto it = std::find_if(options_.begin(), options_.end(),
                               [name](const Option& o) { return o.name == name; });
  return it == options_.end() ? nullptr : &*it;
}

bool FlagSet::Given(std::string_view name) const {
  const Option* option = find(name);
  return option != nullptr && option->given;
}

FlagSet::Outcome FlagSet::Parse(std::span<const std::string> args) {
  const auto fail = [](std::string message) { return Outcome{Status::Error, std::move(message), {}}; };
  // Only the marks are reset: a target keeps its earlier value unless its option appears again.
  for (Option& option : options_) option.given = false;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    // From here i points past the option, at what may be its value.
    ++i;

    bool hasValue = false;
    std::string_view value;
    // The first equals sign splits, so -name=a=b gives the value a=b. With -name= the value is
    // empty but present, and the next argument is not taken.
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }

    Option* option = find(name);
    if (option == nullptr) {
      // Reached only when no option of that name is registered, so a program may define its own h
      // or help.
      if (name == "help" || name == "h") return {Status::Help, {}, {}};
      return fail("flag provided but not defined: -" + std::string(name));
    }
    if (option->flag != nullptr) {
      // A bool option without = means true and never takes the next argument: in "-x false" the
      // word false ends the options.
      bool parsed = true;
      if (hasValue && !parseBool(value, parsed)) {
        return fail("invalid boolean value \"" + std::string(value) + "\" for -" +
                    std::string(name) + ": parse error");
      }
      *option->flag = parsed;
      option->given = true;
      continue;
    }
    if (!hasValue) {
      if (i == args.size()) return fail("flag needs an argument: -" + std::string(name));
      value = args[i++];
    }
    *option->text = std::string(value);
    option->given = true;
  }
  return {Status::Ok, {}, {args.begin() + static_cast<std::ptrdiff_t>(i), args.end()}};
}

std::string FlagSet::Usage() const {
  std::vector<const Option*> sorted;
  for (const Option& o : options_) sorted.push_back(&o);
  std::sort(sorted.begin(), sorted.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });

  std::string text = "Usage of ";
  text.append(programName_).append(":\n");
  for (const Option* o : sorted) {
    // Measures the entry's first line: "  -x" is 4 characters and stays on one line with its
    // usage, while "  -x string" is 11 and wraps.
    const std::size_t start = text.size();
    text.append("  -").append(o->name);
    if (!o->valueName.empty()) text.append(" ").append(o->valueName);
    // A short entry keeps its usage on the same line.
    text.append(text.size() - start <= 4 ? "\t" : "\n    \t").append(o->usage).append("\n");
  }
  return text;
}

FlagSet::Status ParseOptions(FlagSet& flags, std::span<const std::string> args) {
  const auto outcome = flags.Parse(args);
  switch (outcome.status) {
    case FlagSet::Status::Help:
      WriteStderr(flags.Usage());
      return FlagSet::Status::Help;
    case FlagSet::Status::Error:
      WriteStderr(outcome.error + "\n" + flags.Usage());
      return FlagSet::Status::Error;
    case FlagSet::Status::Ok:
      break;
  }
  // No error line goes with leftover arguments, just the usage text.
  if (!outcome.rest.empty()) {
    WriteStderr(flags.Usage());
    return FlagSet::Status::Error;
  }
  return FlagSet::Status::Ok;
}

}  // namespace cli
