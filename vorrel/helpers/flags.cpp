/*
 * Parses command-line flags into caller variables. A FlagSet keeps each flag's usage text, the
 * text of its default and a target pointer to a string, bool, double, int or unsigned. Defining a
 * flag writes the default through the pointer first and then records its text, and parsing writes
 * each new value through the same pointer. Parse calls parseOne for one flag at a time and stops
 * at the first non-flag, at "--", at help or at an error; it keeps the rest in args_ and records
 * each name set in actual_. Usage and Defaults list the flags with their value names, usage texts
 * and any default that differs from the type's zero.
 */
#include "vorrel/helpers/flags.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/text.hpp"

namespace helpers {

namespace {

// The reasons a value is refused, as the flag errors show them.
Error parseError() {
  // A function-local static, so every call returns the same handle and callers can match it with
  // Is.
  static const Error err = Error::New("parse error");
  return err;
}
Error rangeError() {
  static const Error err = Error::New("value out of range");
  return err;
}

// A range failure from the number parsers is shown as "value out of range" and anything else as
// "parse error".
Error numberError(const Error& err) {
  return Is(err, ErrRange) ? rangeError() : parseError();
}

// Only these exact spellings are accepted; "yes" or "tRue" is a parse error.
Result<bool> parseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") {
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    return false;
  }
  return Fail(parseError());
}

// Stores the value's text in the target; the error is the reason it was refused.
Error setValue(std::string* p, std::string_view s) {
  *p = std::string(s);
  return {};
}
Error setValue(bool* p, std::string_view s) {
  auto v = parseBool(s);
  if (!v) {
    return v.error();
  }
  *p = *v;
  return {};
}
Error setValue(double* p, std::string_view s) {
  auto v = ParseFloat(s, 64);
  if (!v) {
    return numberError(v.error());
  }
  *p = *v;
  return {};
}
// Whole numbers are read at the width of the platform's int, in any base its prefix names.
constexpr int kIntBits = std::numeric_limits<unsigned>::digits;

Error setValue(int* p, std::string_view s) {
  auto v = ParseInt(s, 0, kIntBits);
  if (!v) {
    return numberError(v.error());
  }
  *p = static_cast<int>(*v);
  return {};
}
Error setValue(unsigned* p, std::string_view s) {
  auto v = ParseUint(s, 0, kIntBits);
  if (!v) {
    return numberError(v.error());
  }
  *p = static_cast<unsigned>(*v);
  return {};
}

// Gives the text of a default, kept by define and compared in Defaults with the type's zero text.
std::string valueText(const std::string& v) {
  return v;
}
std::string valueText(bool v) {
  return v ? "true" : "false";
}
std::string valueText(double v) {
  return FormatFloat(v, 64);
}
std::string valueText(int v) {
  return std::to_string(v);
}
std::string valueText(unsigned v) {
  return std::to_string(v);
}

// The value name shown after the flag and the usage text without its back quotes: the
// first back-quoted word when there is one, else the type's name (none for a bool).
std::pair<std::string, std::string> unquoteUsage(const std::string& usage, std::string_view type) {
  // "a `file` to read" gives {"file", "a file to read"}; only the first pair counts, and a lone
  // back quote leaves the usage as it is with the type's name.
  const auto open = usage.find('`');
  if (open != std::string::npos) {
    const auto close = usage.find('`', open + 1);
    if (close != std::string::npos) {
      std::string name = usage.substr(open + 1, close - open - 1);
      return {name, usage.substr(0, open) + name + usage.substr(close + 1)};
    }
  }
  return {std::string(type), usage};
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  // The next search starts after the inserted text, so replacing "\n" with a text that holds "\n"
  // does not loop.
  for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

std::string_view String(FlagOutcome outcome) {
  static constexpr std::array<std::string_view, 2> kTexts = {"Parsed", "Help"};
  return TableText(kTexts, outcome, "FlagOutcome(?)");
}

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {
}

void FlagSet::define(std::string name, std::string usage, Target target) {
  if (flags_.contains(name)) {
    // Like a panic: two definitions of one name are a mistake in the program.
    std::fprintf(stderr, "%s flag redefined: %s\n", name_.c_str(), name.c_str());
    std::abort();
  }
  // The default text is read back from the target, so each *Var method must store its value before
  // calling define.
  std::string defValue = std::visit([](auto* p) { return valueText(*p); }, target);
  flags_.emplace(std::move(name), Flag{std::move(usage), std::move(defValue), target});
}

// The pointer is kept as the flag's target, so the variable must outlive every Parse of this set.
void FlagSet::StringVar(std::string* p, std::string name, std::string value, std::string usage) {
  *p = std::move(value);
  define(std::move(name), std::move(usage), p);
}
void FlagSet::BoolVar(bool* p, std::string name, bool value, std::string usage) {
  *p = value;
  define(std::move(name), std::move(usage), p);
}
void FlagSet::Float64Var(double* p, std::string name, double value, std::string usage) {
  *p = value;
  define(std::move(name), std::move(usage), p);
}
void FlagSet::IntVar(int* p, std::string name, int value, std::string usage) {
  *p = value;
  define(std::move(name), std::move(usage), p);
}
void FlagSet::UintVar(unsigned* p, std::string name, unsigned value, std::string usage) {
  *p = value;
  define(std::move(name), std::move(usage), p);
}

std::string* FlagSet::String(std::string name, std::string value, std::string usage) {
  // A new slot in owned_ receives the default through StringVar, and its address is both the
  // target and the result.
  auto* p = &std::get<std::string>(owned_.emplace_back(std::string{}));
  StringVar(p, std::move(name), std::move(value), std::move(usage));
  return p;
}
bool* FlagSet::Bool(std::string name, bool value, std::string usage) {
  auto* p = &std::get<bool>(owned_.emplace_back(false));
  BoolVar(p, std::move(name), value, std::move(usage));
  return p;
}
double* FlagSet::Float64(std::string name, double value, std::string usage) {
  auto* p = &std::get<double>(owned_.emplace_back(0.0));
  Float64Var(p, std::move(name), value, std::move(usage));
  return p;
}
int* FlagSet::Int(std::string name, int value, std::string usage) {
  auto* p = &std::get<int>(owned_.emplace_back(0));
  IntVar(p, std::move(name), value, std::move(usage));
  return p;
}
unsigned* FlagSet::Uint(std::string name, unsigned value, std::string usage) {
  auto* p = &std::get<unsigned>(owned_.emplace_back(0U));
  UintVar(p, std::move(name), value, std::move(usage));
  return p;
}

Error FlagSet::parseOne(std::vector<std::string>::const_iterator& it,
                        std::vector<std::string>::const_iterator end, bool& more, bool& help) {
  // more is set to true only once a flag is consumed, so each early return ends Parse's loop.
  more = false;
  if (it == end) {
    return {};
  }
  const std::string& s = *it;
  // A lone "-" and any argument without a leading dash stop parsing unconsumed, so they stay in
  // args_.
  if (s.size() < 2 || s[0] != '-') {
    return {};  // the first argument that is not a flag
  }
  std::size_t minuses = 1;
  if (s[1] == '-') {
    minuses = 2;
    // "--" is consumed, so it does not appear among the remaining arguments.
    if (s.size() == 2) {  // "--" ends the flags
      ++it;
      return {};
    }
  }
  std::string_view name = std::string_view(s).substr(minuses);
  // Rejects texts such as "---x" and "-=x".
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return Errorf("bad flag syntax: {}", s);
  }
  ++it;

  bool hasValue = false;
  std::string_view value;
  // The search starts at 1 because name[0] cannot be '='; "-x=" gives an empty value that still
  // counts as given.
  if (const auto eq = name.find('=', 1); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    hasValue = true;
    name = name.substr(0, eq);
  }

  const auto found = flags_.find(name);
  if (found == flags_.end()) {
    // -help and -h ask for help only when the program has not defined a flag of that name.
    if (name == "help" || name == "h") {
      help = true;
      return {};
    }
    return Errorf("flag provided but not defined: -{}", name);
  }
  Flag& flag = found->second;

  // For a bool, "-v false" sets v to true and leaves "false" as the next argument, which then ends
  // the flags as a non-flag.
  if (auto* b = std::get_if<bool*>(&flag.target)) {
    // A bool takes a value only after "=".
    if (Error err = setValue(*b, hasValue ? value : "true")) {
      return Errorf("invalid boolean value {} for -{}: {}", Quote(value), name, err);
    }
  } else {
    // A non-bool flag without "=" takes the next argument whatever it holds, so "-n -5" sets n to
    // -5.
    if (!hasValue && it != end) {
      value = *it;
      hasValue = true;
      ++it;
    }
    if (!hasValue) {
      return Errorf("flag needs an argument: -{}", name);
    }
    if (Error err = std::visit([&](auto* p) { return setValue(p, value); }, flag.target)) {
      return Errorf("invalid value {} for flag -{}: {}", Quote(value), name, err);
    }
  }
  actual_.emplace(name);
  more = true;
  return {};
}

Result<FlagOutcome> FlagSet::Parse(std::span<const std::string> arguments) {
  // The span is copied because parseOne steps through vector iterators.
  const std::vector<std::string> all(arguments.begin(), arguments.end());
  auto it = all.cbegin();
  bool more = true;
  bool help = false;
  Error err;
  // The loop stops after a step that consumed no flag, after a request for help, or at the first
  // error.
  while (more && !help && !err) {
    err = parseOne(it, all.cend(), more, help);
  }
  // args_ is set even on failure, to whatever follows the last argument consumed.
  args_.assign(it, all.cend());
  if (err) {
    return Fail(err);
  }
  return help ? FlagOutcome::Help : FlagOutcome::Parsed;
}

Result<FlagOutcome> FlagSet::Parse(int argc, const char* const argv[]) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    // argv[0], the program's name, is skipped, and a null entry becomes an empty text.
    arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  return Parse(arguments);
}

std::optional<int> FlagSet::ParseOrReport(std::span<const std::string> arguments,
                                          const std::function<void(std::string_view)>& out) {
  const auto outcome = Parse(arguments);
  if (!outcome) {
    out(outcome.error().Message() + "\n" + Usage());
    // 2 for a parse error and 0 for help are results the caller can exit with; nullopt means
    // parsing succeeded and the program goes on.
    return 2;
  }
  if (*outcome == FlagOutcome::Help) {
    out(Usage());
    return 0;
  }
  return std::nullopt;
}

bool FlagSet::IsSet(std::string_view name) const {
  return actual_.contains(name);
}

std::string FlagSet::Usage() const {
  std::string out = name_.empty() ? "Usage:\n" : "Usage of " + name_ + ":\n";
  return out + Defaults();
}

std::string FlagSet::Defaults() const {
  std::string out;
  for (const auto& [name, flag] : flags_) {
    // The zero text decides whether a default is shown; the bool type name is empty, so a bool
    // flag shows no value name.
    const auto [type, zero] = std::visit(
        [](auto* p) -> std::pair<std::string_view, std::string_view> {
          using T = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<T, std::string>) {
            return {"string", ""};
          } else if constexpr (std::is_same_v<T, bool>) {
            return {"", "false"};
          } else if constexpr (std::is_same_v<T, double>) {
            return {"float", "0"};
          } else if constexpr (std::is_same_v<T, int>) {
            return {"int", "0"};
          } else {
            return {"uint", "0"};
          }
        },
        flag.target);
    auto [valueName, usage] = unquoteUsage(flag.usage, type);

    std::string entry = "  -" + name;
    // "  -v" is 4 characters and keeps its usage on the same line after a tab, while "  -n int" is
    // longer and moves it to the next line.
    if (!valueName.empty()) {
      entry += " " + valueName;
    }
    // A one-letter bool flag keeps its usage on the same line; the four blanks before the
    // tab align the others for both 4- and 8-column tab stops.
    entry += entry.size() <= 4 ? "\t" : "\n    \t";
    replaceAll(usage, "\n", "\n    \t");
    entry += usage;
    if (flag.defValue != zero) {
      // Only string defaults are quoted, as in (default "x"); the others appear as valueText wrote
      // them.
      const bool quoted = std::holds_alternative<std::string*>(flag.target);
      entry += " (default " + (quoted ? Quote(flag.defValue) : flag.defValue) + ")";
    }
    out += entry + "\n";
  }
  return out;
}

}  // namespace helpers
