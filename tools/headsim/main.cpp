// headsim: a simulated sensor head on a pseudo-terminal, for host runs and manual tests.
//
//   headsim --profile <file> [--link <path>] [--control <fifo>] [--log <file>]
//
// Prints the terminal's slave path and answers on it until killed (SIGINT or SIGTERM).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/headsim/simulator.hpp"
#include "vorrel/helpers/flags.hpp"

int main(int argc, char* argv[]) {
  helpers::FlagSet flags(argc > 0 ? argv[0] : "headsim");
  std::string* profilePath = flags.String("profile", "", "head profile `file` (JSON)");
  std::string* link = flags.String("link", "", "make a symbolic link to the terminal at `path`");
  std::string* control = flags.String("control", "", "read control lines from the FIFO at `path`");
  std::string* log = flags.String("log", "", "append the received requests to `file`");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto code = flags.ParseOrReport(
          args, [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stderr); })) {
    return *code;
  }
  if (profilePath->empty()) {
    std::fprintf(stderr, "headsim: --profile is required\n%s", flags.Usage().c_str());
    return 2;
  }
  auto profile = headsim::LoadProfile(*profilePath);
  if (!profile) {
    std::fprintf(stderr, "headsim: %s\n", profile.error().Message().c_str());
    return 1;
  }

  // The signals are taken by sigwait below; every thread started later inherits the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  headsim::Options options;
  options.LinkPath = *link;
  options.ControlPath = *control;
  options.LogPath = *log;
  auto sim = headsim::Simulator::Start(std::move(*profile), options);
  if (!sim) {
    std::fprintf(stderr, "headsim: %s\n", sim.error().Message().c_str());
    return 1;
  }
  std::printf("%s\n", (*sim)->SlavePath().c_str());
  std::fflush(stdout);

  int sig = 0;
  sigwait(&stop, &sig);
  (*sim)->Stop();
  return 0;
}
