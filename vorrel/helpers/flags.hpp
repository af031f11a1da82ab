// A command-line parser with single-dash options, read and reported as Go's flag package
// does:
//   -name value, -name=value, --name (same as -name); a bool flag is set by -b alone or
//   takes its value only after "=" (-b=false); "--" ends the flags, and so does the first
//   argument that is not a flag; the rest are kept as Args().
// "-h" and "-help", unless defined, ask for the usage text. Errors read like Go's:
//   flag provided but not defined: -x
//   flag needs an argument: -d
//   invalid value "abc" for flag -level: parse error
// Parsing never ends the process: the caller prints and chooses the exit status.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace helpers {

// A successful parse, or one that stopped because help was asked for.
enum class FlagOutcome : int { Parsed = 0, Help = 1 };

std::string_view String(FlagOutcome outcome);

class FlagSet {
 public:
  // The name shown in "Usage of <name>:" (usually the program path as started); an empty
  // name gives "Usage:".
  explicit FlagSet(std::string name);

  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Defines a flag with its default and usage text and returns where its value is kept
  // (owned by the set, valid as long as it). A back-quoted word in the usage text names the
  // value in the usage output ("path of the `file`" → "-o file"). Defining a name twice is
  // a programming error and aborts.
  std::string* String(std::string name, std::string value, std::string usage);
  bool* Bool(std::string name, bool value, std::string usage);
  double* Float64(std::string name, double value, std::string usage);
  int* Int(std::string name, int value, std::string usage);
  unsigned* Uint(std::string name, unsigned value, std::string usage);

  // The same, keeping the value in the caller's variable, which is set to the default now.
  void StringVar(std::string* p, std::string name, std::string value, std::string usage);
  void BoolVar(bool* p, std::string name, bool value, std::string usage);
  void Float64Var(double* p, std::string name, double value, std::string usage);
  void IntVar(int* p, std::string name, int value, std::string usage);
  void UintVar(unsigned* p, std::string name, unsigned value, std::string usage);

  // Reads the arguments that follow the program name. Flags met before an error keep the
  // values they were given.
  Result<FlagOutcome> Parse(std::span<const std::string> arguments);
  // The same for main's argc/argv: argv[0], the program, is skipped.
  Result<FlagOutcome> Parse(int argc, const char* const argv[]);

  // Parses and reports as Go's command line does: on an error writes the error line and
  // the usage text and answers 2; on help writes the usage text and answers 0; after a
  // successful parse writes nothing and answers nothing.
  std::optional<int> ParseOrReport(std::span<const std::string> arguments,
                                   const std::function<void(std::string_view)>& out);

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return args_; }
  // True when the flag was given on the command line.
  bool IsSet(std::string_view name) const;

  // "Usage of <name>:\n" followed by Defaults().
  std::string Usage() const;
  // One entry per flag in lexical order of the names: "  -name type", then the usage text
  // after a tab (on the same line for a one-letter bool flag, else on the next line after
  // four blanks), its further lines indented the same, and " (default ...)" when the
  // default is not the type's zero value; each entry ends with a newline.
  std::string Defaults() const;

 private:
  using Target = std::variant<std::string*, bool*, double*, int*, unsigned*>;
  struct Flag {
    std::string usage;
    std::string defValue;  // the default's text
    Target target;
  };

  void define(std::string name, std::string usage, Target target);
  Error parseOne(std::vector<std::string>::const_iterator& it,
                 std::vector<std::string>::const_iterator end, bool& more, bool& help);

  std::string name_;
  std::map<std::string, Flag, std::less<>> flags_;  // sorted by name
  std::set<std::string, std::less<>> actual_;
  std::list<std::variant<std::string, bool, double, int, unsigned>> owned_;
  std::vector<std::string> args_;
};

}  // namespace helpers
