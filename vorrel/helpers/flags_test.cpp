/*
 * Runs FlagSet over a table of command lines, each on a fresh set with the same seven flags whose
 * defaults match Values, and checks either the error message or the outcome, every target value
 * and the leftover arguments. A second test drives the argc/argv overload with a StringVar target
 * and IsSet. A fixture builds a richer set that fixes the exact usage text and the statuses and
 * output of ParseOrReport.
 */
#include "vorrel/helpers/flags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace helpers {
namespace {

// The values every case starts from and the ones it expects; the error text is empty
// for a successful parse.
struct Values {
  // These defaults must equal the ones given to the flag definitions in the loop: a case that
  // leaves a field alone expects this value back. The non-zero v and f make any change to them
  // visible.
  std::string dir = "/tmp";
  std::string d;
  bool b = false;
  bool v = true;
  int level = 0;
  unsigned n = 0;
  double f = 0.5;
};

// rest is the expected Args(); outcome is only compared when err is empty.
struct ParseCase {
  std::vector<std::string> args;
  Values want;
  std::vector<std::string> rest;
  std::string err;
  FlagOutcome outcome = FlagOutcome::Parsed;
};

// Starts from the defaults and applies one change, so a case names only the fields it expects to
// differ; the plain function pointer admits only lambdas without captures.
Values with(void (*change)(Values&)) {
  Values v;
  change(v);
  return v;
}

TEST(FlagSet, ParsesAsGoDoes) {
  // The table pins these rules: "0x10" reads as 16, so Int takes base prefixes; "-2147483648" fits
  // an int but "2147483648" fails with the range error; a negative Uint is a parse error; a lone
  // "-" is an ordinary argument that ends the flags; after "--help" the set stops with Help and
  // keeps what follows as Args().
  const std::vector<ParseCase> cases = {
      {{}, {}, {}, ""},
      {{"-dir", "/x"}, with([](Values& v) { v.dir = "/x"; }), {}, ""},
      {{"-dir=/x"}, with([](Values& v) { v.dir = "/x"; }), {}, ""},
      {{"--dir", "/x", "-d=a=b"}, with([](Values& v) { v.dir = "/x", v.d = "a=b"; }), {}, ""},
      {{"-dir="}, with([](Values& v) { v.dir = ""; }), {}, ""},
      // A value is the next argument even when it looks like a flag.
      {{"-dir", "-b"}, with([](Values& v) { v.dir = "-b"; }), {}, ""},
      {{"-b", "-v=false"}, with([](Values& v) { v.b = true, v.v = false; }), {}, ""},
      {{"-v=0", "-b=T"}, with([](Values& v) { v.b = true, v.v = false; }), {}, ""},
      // A bool never takes the next argument: it ends the flags.
      {{"-b", "false", "-d", "x"}, with([](Values& v) { v.b = true; }), {"false", "-d", "x"}, ""},
      {{"-level", "0x10", "-n=7", "-f", "-1.25e1"},
       with([](Values& v) { v.level = 16, v.n = 7, v.f = -12.5; }),
       {},
       ""},
      {{"-level=-2147483648"}, with([](Values& v) { v.level = -2147483648; }), {}, ""},
      {{"a", "-b"}, {}, {"a", "-b"}, ""},
      {{"-b", "--", "-level", "3"}, with([](Values& v) { v.b = true; }), {"-level", "3"}, ""},
      {{"-", "-b"}, {}, {"-", "-b"}, ""},
      {{"-h"}, {}, {}, "", FlagOutcome::Help},
      {{"-b", "--help", "-level", "3"},
       with([](Values& v) { v.b = true; }),
       {"-level", "3"},
       "",
       FlagOutcome::Help},
      {{"-x"}, {}, {}, "flag provided but not defined: -x"},
      {{"-b", "--xy=1"},
       with([](Values& v) { v.b = true; }),
       {},
       "flag provided but not defined: -xy"},
      {{"-d"}, {}, {}, "flag needs an argument: -d"},
      {{"-level", "abc"}, {}, {}, "invalid value \"abc\" for flag -level: parse error"},
      {{"-level", "2147483648"},
       {},
       {},
       "invalid value \"2147483648\" for flag -level: value out of range"},
      {{"-n", "-1"}, {}, {}, "invalid value \"-1\" for flag -n: parse error"},
      {{"-f="}, {}, {}, "invalid value \"\" for flag -f: parse error"},
      {{"-b=maybe"}, {}, {}, "invalid boolean value \"maybe\" for -b: parse error"},
      {{"---b"}, {}, {}, "bad flag syntax: ---b"},
      {{"-=x"}, {}, {}, "bad flag syntax: -=x"},
  };
  // Each argument is bracketed in the trace label so an empty argument still shows up.
  for (const ParseCase& c : cases) {
    std::string label;
    for (const auto& a : c.args) {
      label += "[" + a + "]";
    }
    SCOPED_TRACE(label);
    // A new set per case keeps values and the record of set flags from carrying over between
    // cases.
    FlagSet fs("prog");
    auto* dir = fs.String("dir", "/tmp", "");
    auto* d = fs.String("d", "", "");
    auto* b = fs.Bool("b", false, "");
    auto* v = fs.Bool("v", true, "");
    auto* level = fs.Int("level", 0, "");
    auto* n = fs.Uint("n", 0, "");
    auto* f = fs.Float64("f", 0.5, "");

    const auto got = fs.Parse(c.args);
    // Error cases stop here: the values and the rest are not compared after a failure.
    if (!c.err.empty()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.err);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(*got, c.outcome);
    EXPECT_EQ(*dir, c.want.dir);
    EXPECT_EQ(*d, c.want.d);
    EXPECT_EQ(*b, c.want.b);
    EXPECT_EQ(*v, c.want.v);
    EXPECT_EQ(*level, c.want.level);
    EXPECT_EQ(*n, c.want.n);
    // Exact equality holds because 0.5 and -12.5 are exactly representable.
    EXPECT_EQ(*f, c.want.f);
    EXPECT_EQ(fs.Args(), c.rest);
  }
}

TEST(FlagSet, ArgvSkipsTheProgramAndRecordsWhatWasSet) {
  FlagSet fs("lumbra");
  std::string dir;
  // dir is empty before this line; the definition sets it to "/tmp", and Parse then replaces that
  // with "/data".
  fs.StringVar(&dir, "dir", "/tmp", "");
  // The returned pointer is dropped: this flag is only there to show that IsSet stays false for a
  // flag left at its default.
  fs.String("o", "/mnt/user/zovoverride.json", "");
  const char* argv[] = {"/usr/bin/lumbra", "-dir", "/data", "extra"};
  const auto got = fs.Parse(4, argv);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(dir, "/data");
  EXPECT_TRUE(fs.IsSet("dir"));
  EXPECT_FALSE(fs.IsSet("o"));
  EXPECT_EQ(fs.Args(), std::vector<std::string>{"extra"});
}

// The flags cover each entry form: a one-letter bool on the name line, a usage text of several
// lines, a back-quoted value name, zero defaults left out (for d, b and n) and non-zero ones
// shown, including a float printed as 1e+06.
class Usage : public ::testing::Test {
 protected:
  Usage() {
    fs_.String("dir", "/tmp", "path where application will unpack the support directory");
    fs_.String("d", "", "debug level\n - f/atal:  exiting\n - t/race:  detail");
    fs_.String("o", "/mnt/user/zovoverride.json", "path of the `file` to read");
    fs_.Bool("b", false, "one-letter bool");
    fs_.Bool("verbose", true, "more lines");
    fs_.Int("level", 3, "a level");
    fs_.Uint("n", 0, "a count");
    fs_.Float64("ratio", 1e6, "a ratio");
  }
  FlagSet fs_{"/usr/bin/prog"};
};

TEST_F(Usage, ListsFlagsInNameOrderWithNonZeroDefaults) {
  // The order of the entries is lexical, so "d" comes before "dir". A bool entry names no type,
  // and "verbose" still shows its true default.
  EXPECT_EQ(fs_.Usage(),
            "Usage of /usr/bin/prog:\n"
            "  -b\tone-letter bool\n"
            "  -d string\n"
            "    \tdebug level\n"
            "    \t - f/atal:  exiting\n"
            "    \t - t/race:  detail\n"
            "  -dir string\n"
            "    \tpath where application will unpack the support directory (default \"/tmp\")\n"
            "  -level int\n"
            "    \ta level (default 3)\n"
            "  -n uint\n"
            "    \ta count\n"
            "  -o file\n"
            "    \tpath of the file to read (default \"/mnt/user/zovoverride.json\")\n"
            "  -ratio float\n"
            "    \ta ratio (default 1e+06)\n"
            "  -verbose\n"
            "    \tmore lines (default true)\n");
  // With an empty name and no flags, the usage text is the header line alone.
  EXPECT_EQ(FlagSet("").Usage(), "Usage:\n");
}

TEST_F(Usage, ReportGivesTheExitStatusAndWhatToPrint) {
  std::string out;
  auto sink = [&out](std::string_view s) { out += s; };

  // An error is written as its line and a newline, then the usage text, and the answer is 2.
  EXPECT_EQ(fs_.ParseOrReport(std::vector<std::string>{"-x"}, sink), 2);
  EXPECT_EQ(out, "flag provided but not defined: -x\n" + fs_.Usage());

  out.clear();
  EXPECT_EQ(fs_.ParseOrReport(std::vector<std::string>{"-help"}, sink), 0);
  EXPECT_EQ(out, fs_.Usage());

  out.clear();
  // A successful parse answers nullopt and writes nothing through the sink.
  EXPECT_EQ(fs_.ParseOrReport(std::vector<std::string>{"-b"}, sink), std::nullopt);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace helpers
