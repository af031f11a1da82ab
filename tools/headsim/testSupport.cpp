/*
 * Builds the head profiles the end-to-end tests share and runs the Bench that joins a simulator to
 * the real UART driver. Start brings up the simulator and then opens the port on its slave path.
 * Commands and Mark read snapshots of the simulator's log, and ErrorLines and Trace read the
 * memory sink behind the logger.
 */
#include "tools/headsim/testSupport.hpp"

#include <utility>

namespace headsim::testsupport {

Channel NamedChannel(std::string name, ValueSource source, int places, ChannelType type,
                     SensorUnit unit) {
  Channel c;
  c.RawName = name;
  c.DisplayName = name;
  c.Type = type;
  c.Unit = unit;
  c.DecimalPlaces = places;
  c.Source = std::move(source);
  return c;
}

Profile GasHead() {
  Profile p;
  p.Protocols = {Protocol::Legacy};
  p.Id.LegacyVersion = 23;
  p.Id.LegacyName = "GAS3";
  // The swap identity starts as a copy of the normal one and changes only the legacy version and
  // name.
  p.SwapId = p.Id;
  p.SwapId.LegacyVersion = 24;
  p.SwapId.LegacyName = "GAS3B";
  return p;
}

Profile ParticleHead(SensorType type) {
  Profile p;
  p.Protocols = {Protocol::Legacy, Protocol::Framed};
  p.Id.ProductType = type;
  p.Id.Serial = "PM-000123";
  p.Id.Name = "PM head";
  p.Id.Minor = 4;
  p.Id.Build = 7;
  p.Id.LegacyVersion = 4;
  p.Id.LegacyName = "PM";
  p.SwapId = DefaultSwapIdentity(p.Id);
  p.Fan = {true, 100, true};
  return p;
}

Bench::Bench(const platform::Clock& clock) : Log(Sink.sink(), clock) {
}

helpers::Error Bench::Start(Profile profile) {
  // Set before the port is built, so the UART resolves the slave path without a device root
  // prefix.
  deviceRoot_.emplace(std::nullopt);
  auto sim = Simulator::Start(std::move(profile));
  if (!sim) {
    return sim.error();
  }
  sim_ = std::move(*sim);
  tpconfig::UARTOptions com;
  com.PortName = sim_->SlavePath();
  port_ = std::make_unique<halUART::UART>("head", Log, com);
  port_->Init();
  // Init does not return its failure, so the error is read back from InitError.
  return port_->InitError();
}

helpers::Error Bench::Stop() {
  helpers::Error err;
  if (port_) {
    // The port is closed before the simulator stops, while the line is still up. Only the close
    // error is returned.
    err = port_->Close();
  }
  if (sim_) {
    sim_->Stop();
  }
  return err;
}

std::vector<std::string> Bench::Commands(std::size_t from) const {
  std::vector<std::string> out;
  const auto log = sim_->Log();
  // A from past the log's end returns an empty list.
  for (std::size_t i = from; i < log.size(); ++i) {
    out.push_back(log[i].Command);
  }
  return out;
}

std::size_t Bench::Mark() const {
  return sim_->Log().size();
}

std::vector<std::string> Bench::ErrorLines() const {
  std::vector<std::string> out;
  for (const auto& line : Sink.Messages()) {
    if (line.starts_with("level=error")) {
      out.push_back(line);
    }
  }
  return out;
}

std::string Bench::Trace() const {
  std::string s = "\nhead received:\n";
  for (const auto& r : sim_->Log()) {
    s += "  " + r.String() + "\n";
  }
  s += "log:\n";
  for (const auto& l : Sink.Messages()) {
    s += "  " + l + "\n";
  }
  return s;
}

}  // namespace headsim::testsupport
