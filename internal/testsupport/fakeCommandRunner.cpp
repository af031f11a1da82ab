/*
 * Answers Run and Start from prefix rules instead of starting programs, recording each call under
 * one mutex before any rule is consulted. Rules are searched newest first, and a rule carries
 * either a responder or a start error. Run releases the lock before calling the responder, so a
 * responder may call back into the runner without deadlocking on the non-recursive mutex. Its
 * answer is then passed through heldToCommand, which merges and cuts output as a real run would.
 */
#include "internal/testsupport/fakeCommandRunner.hpp"

#include <algorithm>
#include <utility>

namespace testsupport {

// Only a non-zero status gets an error: ExitWith(0) is a plain success, ExitWith(2) carries "exit
// status 2".
platform::CommandResult ExitWith(int status, std::string output) {
  platform::CommandResult r;
  r.output = std::move(output);
  r.exitStatus = status;
  if (status != 0) {
    r.err = helpers::Errorf("exit status {}", status);
  }
  return r;
}

void FakeCommandRunner::On(std::vector<std::string> prefix, platform::CommandResult result) {
  // The fixed result is copied into the responder and returned on every match, so the same answer
  // repeats for each call.
  On(std::move(prefix), [result](const std::vector<std::string>&) { return result; });
}

void FakeCommandRunner::On(std::vector<std::string> prefix, Responder responder) {
  std::lock_guard lock(m_);
  rules_.push_back(Rule{std::move(prefix), std::move(responder), {}});
}

void FakeCommandRunner::FailStart(std::vector<std::string> prefix, helpers::Error err) {
  std::lock_guard lock(m_);
  // A null responder with a start error makes both Run and Start fail with that error and return
  // nothing else.
  rules_.push_back(Rule{std::move(prefix), nullptr, std::move(err)});
}

const FakeCommandRunner::Rule* FakeCommandRunner::match(
    const std::vector<std::string>& argv) const {
  // Searching from the back makes later rules win. With rules ["git"] then ["git","push"], argv
  // "git push origin" gets the second and "git pull" the first. An empty prefix matches every
  // argv.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->prefix.size() <= argv.size() &&
        std::equal(it->prefix.begin(), it->prefix.end(), argv.begin())) {
      return &*it;
    }
  }
  return nullptr;
}

namespace {

// The answer as a real run would have given it for this command.
platform::CommandResult heldToCommand(platform::CommandResult r, const platform::Command& cmd) {
  // The exchange moves errorOutput into output and leaves errorOutput empty.
  if (!cmd.separateErrorOutput) {
    r.output += std::exchange(r.errorOutput, {});
  }
  for (std::string* text : {&r.output, &r.errorOutput}) {
    // Each text is cut separately, and a cut in either sets status -1 and the limit error. With
    // maxOutput 4, output "abcdef" becomes "abcd".
    if (text->size() > cmd.maxOutput) {
      text->resize(cmd.maxOutput);
      r.exitStatus = -1;
      r.err = platform::OutputLimitError(cmd.argv.empty() ? "" : cmd.argv.front(), cmd.maxOutput);
    }
  }
  return r;
}

}  // namespace

platform::CommandResult FakeCommandRunner::Run(const platform::Command& cmd) {
  Responder responder;
  {
    std::lock_guard lock(m_);
    // Recorded before the refusal checks, so refused commands still show in Calls.
    calls_.push_back(Call{cmd.argv, false, cmd});
    const Rule* rule = match(cmd.argv);
    // A refusal of the command itself takes precedence over any rule's start error.
    helpers::Error refused = platform::StartRefusal(cmd);
    if (refused || (rule != nullptr && rule->startError)) {
      platform::CommandResult r;
      r.err = refused ? refused : rule->startError;
      return r;
    }
    if (rule != nullptr) {
      responder = rule->responder;
    }
  }
  // With no matching rule the answer is a bare success, not passed through heldToCommand.
  if (!responder) {
    return ExitWith(0);
  }
  return heldToCommand(responder(cmd.argv), cmd);
}

helpers::Error FakeCommandRunner::Start(const platform::Command& cmd) {
  std::lock_guard lock(m_);
  calls_.push_back(Call{cmd.argv, true, cmd});
  // Start never calls a responder; only a refusal or a rule's start error can make it fail.
  if (helpers::Error refused = platform::StartRefusal(cmd)) {
    return refused;
  }
  const Rule* rule = match(cmd.argv);
  return rule != nullptr ? rule->startError : helpers::Error{};
}

std::vector<FakeCommandRunner::Call> FakeCommandRunner::Calls() const {
  std::lock_guard lock(m_);
  return calls_;
}

// Arguments are joined without quoting: {"ls","-l"} gives "ls -l", and an empty argv gives "".
std::vector<std::string> FakeCommandRunner::CallLines() const {
  std::vector<std::string> lines;
  for (const Call& c : Calls()) {
    std::string line;
    for (const std::string& a : c.argv) {
      if (!line.empty()) {
        line.push_back(' ');
      }
      line += a;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void FakeCommandRunner::ClearCalls() {
  std::lock_guard lock(m_);
  calls_.clear();
}

}  // namespace testsupport
