/*
 * Maps buttons to chip lines through a fixed table and builds pads on shared ports. MakeButtonPad
 * looks up a button and resolves any existing pad with the same id. It then reuses the port of a
 * live pad on the same chip, or opens one through the PortOpener, and requests the line.
 * InitGPIOPads repeats this for a list and feeds each new pad back in, so later ids see it. A port
 * is closed only when no remaining pad refers to it, both when a pad is replaced and in Close.
 */
#include "internal/hal/halGPIO/inputs/inputs.hpp"

#include <sys/stat.h>

#include <array>
#include <string>
#include <utility>

#include "internal/hal/halGPIO/inputs/chardevPort.hpp"
#include "internal/hal/halGPIO/inputs/keyPort.hpp"
#include "internal/platform/deviceRoot.hpp"

namespace inputs {
namespace {

constexpr std::array<PadInfo, 7> kPadTable = {{
    {buttons::ID::Pwr, 0, 2},
    {buttons::ID::Up, 7, 2},
    {buttons::ID::Right, 9, 2},
    {buttons::ID::Down, 20, 1},
    {buttons::ID::Left, 0, 3},
    {buttons::ID::Ok, 1, 0},
    {buttons::ID::PwrLatch, 27, 3},
}};

// True when a pad of the list still uses the port.
bool portInUse(const std::vector<Pad>& pads, const std::shared_ptr<GPIOPort>& port) {
  for (const Pad& p : pads) {
    if (p.Port == port) {
      return true;
    }
  }
  return false;
}

// Marks the pad closed; its former port is closed when no pad of the list uses it any more.
void closePad(Pad& pad, const std::vector<Pad>& pads) {
  // The pad is emptied before the search, so it does not count as a user of its own port.
  std::shared_ptr<GPIOPort> port = std::move(pad.Port);
  pad = Pad{};
  if (port && !portInUse(pads, port)) {
    port->Close();
  }
}

template <typename P>
helpers::Result<std::shared_ptr<GPIOPort>> asPort(helpers::Result<std::shared_ptr<P>> r) {
  if (!r) {
    return helpers::Fail(r.error());
  }
  return std::shared_ptr<GPIOPort>(std::move(*r));
}

}  // namespace

std::string String(Direction d) {
  switch (d) {
    case Direction::Rising:
      return "rising";
    case Direction::Falling:
      return "falling";
  }
  return std::to_string(static_cast<int>(d));
}

std::optional<PadInfo> LookupPad(buttons::ID id) {
  for (const PadInfo& info : kPadTable) {
    if (info.UniqueID == id) {
      return info;
    }
  }
  return std::nullopt;
}

PortPaths DefaultPortPaths() {
  return PortPaths{platform::DevicePath("/dev/gpiochip"), platform::DevicePath("/run/buttons")};
}

PortOpener DefaultPortOpener(PortPaths paths, dbg::Logger* logger) {
  return [paths = std::move(paths), logger](
             int chip, std::string_view consumer) -> helpers::Result<std::shared_ptr<GPIOPort>> {
    const std::string device = paths.ChipPrefix + std::to_string(chip);
    struct stat st {};
    // Only a character device selects the chip port; a missing path or a regular file falls back
    // to the FIFO. For example, chip 2 with prefix /dev/gpiochip checks /dev/gpiochip2.
    if (::stat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
      return asPort(ChardevPort::Open(chip, consumer, device));
    }
    return asPort(KeyPort::Open(chip, consumer, paths.Fifo, platform::DefaultClock(), logger));
  };
}

helpers::Error ChipOpenError(helpers::Error cause) {
  return helpers::Wrap(cause, "error initializing new chip");
}

helpers::Result<std::shared_ptr<GPIOPort>> NewPort(int chip, std::string_view consumer) {
  return DefaultPortOpener()(chip, consumer);
}

PinLevel Pad::ReadPin() const {
  if (!Port) {
    return {2, helpers::Errorf("error reading GPIO: port = nil for UniqueID {}",
                               static_cast<int>(UniqueID))};
  }
  return Port->ReadPin(PinNum);
}

PadResult MakeButtonPad(buttons::ID id, const Handler& handler, std::string_view consumer,
                        std::vector<Pad>& existing, bool refuseDuplicates, const PortOpener& open) {
  PadResult out;
  const std::optional<PadInfo> info = LookupPad(id);
  if (!info) {
    out.Err = helpers::Errorf("Invalid button ID {}", buttons::String(id));
    return out;
  }

  for (Pad& p : existing) {
    if (p.UniqueID != id) {
      continue;
    }
    if (refuseDuplicates) {
      out.Err = helpers::Errorf(
          "error creating {} GPIO Input, consumer: '{}', as the ID is already in use",
          buttons::String(id), consumer);
      return out;
    }
    // Every pad with the id is closed, not only the first; the loop goes on after each.
    closePad(p, existing);
  }

  Pad pad;
  static_cast<PadInfo&>(pad) = *info;
  bool opened = false;
  for (const Pad& p : existing) {
    // Closed pads have no port, so only live pads of the same chip are reused.
    if (p.Port && p.PortNum == info->PortNum) {
      pad.Port = p.Port;
      break;
    }
  }
  if (!pad.Port) {
    auto port = open(info->PortNum, consumer);
    if (!port) {
      // The open error is kept as the cause, so helpers::Is still finds it through the wrapper.
      out.Err = helpers::MakeError(
          fmt::format("error creating {} GPIO Input, group: {}, consumer: '{}' err: {}",
                      buttons::String(id), info->PortNum, consumer, port.error()),
          {port.error()});
      return out;
    }
    pad.Port = std::move(*port);
    opened = true;
  }

  if (auto err = pad.Port->AddPin(info->PinNum, id, handler)) {
    // A port opened for this pad alone goes with it; a shared one stays with its pads.
    if (opened) {
      pad.Port->Close();
    }
    out.Err =
        helpers::MakeError(fmt::format("error adding {} to GPIO Input: group: {}, pin: {} err: {}",
                                       buttons::String(id), info->PortNum, info->PinNum, err),
                           {err});
    return out;
  }

  out.Pad = std::move(pad);
  out.Created = true;
  return out;
}

PadsResult InitGPIOPads(const std::vector<buttons::ID>& ids, const Handler& handler,
                        std::string_view consumer, std::vector<Pad> existing,
                        const PortOpener& open) {
  PadsResult out;
  out.Pads = std::move(existing);
  // No id is even looked up, so invalid ids give no error either.
  if (!handler) {
    return out;
  }
  for (buttons::ID id : ids) {
    // refuseDuplicates is set and out.Pads grows as pads are made, so a repeated id in ids is
    // refused and later ids on the same chip reuse an earlier port.
    PadResult r = MakeButtonPad(id, handler, consumer, out.Pads, true, open);
    if (r.Err) {
      out.Errs.push_back(r.Err);
    }
    if (r.Created) {
      out.Pads.push_back(std::move(r.Pad));
    }
  }
  return out;
}

void Close(std::vector<Pad>& pads) {
  for (std::size_t i = 0; i < pads.size(); ++i) {
    std::shared_ptr<GPIOPort> port = pads[i].Port;
    if (!port) {
      continue;
    }
    port->Close();
    // Resets every later pad on the same port, so the loop skips them and each port is closed
    // once. For Up (chip 2), Down (chip 1), Pwr (chip 2), i = 0 closes chip 2 and clears pads 0
    // and 2, then i = 1 closes chip 1.
    for (std::size_t j = i; j < pads.size(); ++j) {
      if (pads[j].Port == port) {
        pads[j].Port.reset();
      }
    }
  }
}

}  // namespace inputs
