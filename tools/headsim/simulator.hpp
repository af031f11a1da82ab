// A simulated sensor head on a pseudo-terminal: the base unit opens the terminal's slave
// side as its serial port, and the simulator answers on the master side with both head
// protocols. A reader thread waits with poll() on the master, the control FIFO (when there
// is one) and a stop event; it logs every request and writes the replies with the fault
// switches that change their timing or delivery.
//
// The master side stays open for the simulator's whole life, and the simulator holds one
// slave descriptor of its own, so the line never hangs up while the base unit closes and
// reopens its port.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/platform/clock.hpp"
#include "tools/headsim/head.hpp"
#include "tools/headsim/profile.hpp"
#include "vorrel/helpers/errors.hpp"

namespace headsim {

struct Options {
  std::string LinkPath;     // when set: a symbolic link to the slave here (replacing one)
  std::string ControlPath;  // when set: a FIFO of control lines (created when missing)
  std::string LogPath;      // when set: the received-request log is appended here too
  const platform::Clock* Clock = nullptr;  // stamps and value timing; the system clock if null
  std::uint32_t Seed = 0;                  // of the noise bytes; 0 picks one
};

class Simulator {
 public:
  // Opens a new pseudo-terminal and starts answering on it.
  static helpers::Result<std::unique_ptr<Simulator>> Start(Profile profile, Options options = {});

  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The path of the terminal's slave side ("/dev/pts/7").
  const std::string& SlavePath() const { return slavePath_; }

  Faults GetFaults() const;
  void SetFaults(const Faults& faults);
  StatusFlags Status() const;
  void SetStatus(const StatusFlags& status);
  // Applies a control line (see control.hpp).
  helpers::Error Control(std::string_view line);

  // Every request received so far, oldest first.
  std::vector<Received> Log() const;
  void ClearLog();
  HeadState State() const;

  // Stops the reader thread and joins it, closes the terminal, removes the link (when it
  // still points at this terminal) and a control FIFO this simulator created. Idempotent.
  void Stop();

 private:
  Simulator(Profile profile, Options options);
  helpers::Error open();
  void run();
  void readControl();
  void handle(Exchange& ex, const Faults& faults);
  void record(const Received& r);
  // Waits for the time or the stop event; false when stopped.
  bool pause(std::chrono::milliseconds d);
  // Writes all bytes to the master (waiting while the terminal's buffer is full); false
  // when stopped or the bytes cannot be written.
  bool send(std::span<const std::uint8_t> bytes);

  Options options_;
  const platform::Clock& clock_;
  std::string slavePath_;
  int master_ = -1;
  int slave_ = -1;
  int stopEvent_ = -1;
  int control_ = -1;
  bool createdFifo_ = false;
  std::string controlBuffer_;
  std::FILE* logFile_ = nullptr;
  std::mt19937 random_;
  std::thread thread_;

  mutable std::mutex m_;  // guards head_, faults_, log_
  Head head_;
  Faults faults_;
  std::vector<Received> log_;
};

}  // namespace headsim
