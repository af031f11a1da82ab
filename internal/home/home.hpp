// The support folder on disk, rewritten from the copies built into the program at every
// start, the CR LF → LF conversion of text files, and the plain standard-error line printer
// used where the application logger is not (yet) there.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/text.hpp"

namespace home {

// One file of the embedded tree: its path from the tree's root ("support/zovconfig.json")
// and its content.
struct File {
  std::string_view path;
  std::string_view data;
};

// The files of any embedded tree whose records have `path` and `data`
// (FilesOf(supportfiles::Files())).
template <typename Range>
std::vector<File> FilesOf(const Range& files) {
  std::vector<File> out;
  for (const auto& f : files) {
    out.push_back(File{f.path, f.data});
  }
  return out;
}

// The outcome of one Write: the count taken and the failure, if any.
struct WriteResult {
  std::size_t n = 0;
  helpers::Error err;
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual WriteResult Write(std::string_view block) = 0;
};

// The text with every CR LF pair replaced by LF.
std::string CrlfToLf(std::string_view text);

// Forwards each block to F with every CR LF pair in it replaced by LF. It answers the
// length of the block it received, so a copy does not see a short write; on a write error
// it answers 0 and the error. Blocks are converted one by one: a pair split between two
// blocks stays.
class Dos2Unix final : public Writer {
 public:
  explicit Dos2Unix(Writer& f) : F(f) {}
  WriteResult Write(std::string_view block) override;

  Writer& F;
};

// Unpacks the embedded tree under the target directory.
class Home {
 public:
  Home(std::vector<File> fs, dbg::Logger& logger, std::string dir)
      : fs_(std::move(fs)), logger_(logger), dir_(std::move(dir)) {}

  // Creates every directory of the tree (mode 0755 before the umask, parents included),
  // then rewrites each file, visiting entries in lexical order of their names, each
  // directory before its contents. A new file gets 0666 before the umask and an existing
  // one keeps its mode, except ".sh" files, which are written with LF line ends and set
  // to 0555. The first error stops the walk and is returned; files already written stay.
  //   opening <target>:<cause> (CHECK THE EXISTING FILE IS NOT READ-ONLY)
  //   writing <target>:<cause>
  helpers::Error Setup();

 private:
  helpers::Error writeFile(const File& file, const std::string& target);

  std::vector<File> fs_;
  dbg::Logger& logger_;
  std::string dir_;
};

// Where the conversion of a text file stopped.
enum class ConvertStep : int { Done = 0, Reading, Creating, Writing };

std::string_view String(ConvertStep step);

struct ConvertResult {
  ConvertStep Step = ConvertStep::Done;
  helpers::Error Err;  // set unless Step is Done
};

// Reads the whole file, replaces every CR LF pair by LF and writes it back over the file
// (created with 0666 before the umask when it has gone meanwhile).
ConvertResult ConvertFile(const std::string& path);

// Writes one line per call to standard error (or the given sink): the local date and time
// as "2006/01/02 15:04:05", a blank, the operands' texts joined by single blanks and a
// newline.
class PlainPrinter {
 public:
  using Sink = std::function<void(std::string_view line)>;

  PlainPrinter();  // standard error and the system clock
  PlainPrinter(Sink sink, const platform::Clock& clock);

  template <typename... Args>
  void Print(const Args&... args) {
    write(helpers::NewString(args...));
  }

 private:
  void write(std::string_view msg);

  Sink sink_;
  const platform::Clock& clock_;
};

// The conversion mode of the command line: "sup" stands for the upgrade start script in
// the support folder under the working directory, any other text is the file's path.
// Converts it and prints the outcome:
//   File cleaned ok: <path>
//   An error occurred reading file: <path> \nERROR: <error>
// ("creating" and "writing" for the later steps), and returns where it stopped.
ConvertResult RunConversion(std::string_view arg, PlainPrinter& out);

}  // namespace home
