// The board's push buttons as GPIO pads.
//
// Each button sits on one line of one GPIO chip (the pad table). A pad is requested from
// its chip's port as a pulled-up input with edge events on both edges and a debounce, and
// every edge reaches a caller-given handler as an Event. The buttons pull their line low
// while pressed, so a falling edge is a press and a rising edge a release. The pads of the
// same chip share one port.
//
// Ports come from a PortOpener: on the board the kernel's GPIO character devices
// (ChardevPort), in host runs key lines from a FIFO (KeyPort), in tests fakes
// (testsupport::FakePorts).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/debug/dbg/logger.hpp"
#include "internal/domain/buttons/buttons.hpp"
#include "vorrel/helpers/errors.hpp"
#include "vorrel/helpers/timeText.hpp"

namespace inputs {

// The direction of an edge.
enum class Direction : int {
  Rising = 1,   // the line went high: a button was released
  Falling = 2,  // the line went low: a button was pressed
};

// "rising", "falling"; the number for any other value.
std::string String(Direction d);

// One edge on a requested line.
struct Event {
  Direction SignalDirection = Direction::Rising;
  buttons::ID ID = buttons::ID::Pwr;  // the pad's UniqueID
  helpers::Time Time;                 // wall-clock time when the handler ran
};

// Receives the edges of requested lines; runs on the port's event thread.
using Handler = std::function<void(const Event&)>;

// The UniqueID of a closed or failed pad.
inline constexpr buttons::ID kNoPad = static_cast<buttons::ID>(-1);

// Where a button sits: line PinNum of chip PortNum ("gpiochip<PortNum>").
struct PadInfo {
  buttons::ID UniqueID = kNoPad;
  int PinNum = 0;
  int PortNum = 0;

  friend bool operator==(const PadInfo&, const PadInfo&) = default;
};

// The pad table entry of a button; nothing for an id without a pad (Unassigned, None and
// values that name no button).
std::optional<PadInfo> LookupPad(buttons::ID id);

// The level of a line: 1 high, 0 low, 2 with Err set when it could not be read.
struct PinLevel {
  int Level = 2;
  helpers::Error Err;
};

// One GPIO chip with the lines requested from it.
class GPIOPort {
 public:
  virtual ~GPIOPort() = default;

  // Requests the line as a pulled-up input with events on both edges and a 50 ms debounce;
  // each edge calls handler with {direction, id, now}. Error: "error initializing line: ..."
  virtual helpers::Error AddPin(int line, buttons::ID id, Handler handler) = 0;

  // The present level of a requested line. A line never added gives 2 and
  // "pin <line> has not been added to port <chip>"; a failed read 2 and
  // "error reading pin: ...".
  virtual PinLevel ReadPin(int line) = 0;

  // Releases every requested line, then the chip. No handler runs after Close returns.
  // Must not be called from a handler.
  virtual void Close() = 0;
};

// Opens the port of chip number `chip` with the consumer label. Errors start with
// "error initializing new chip: ".
using PortOpener =
    std::function<helpers::Result<std::shared_ptr<GPIOPort>>(int chip, std::string_view consumer)>;

// Where the default opener looks: the character device of chip N is chipPrefix + N; when
// that is not a character device, button events come from the FIFO.
struct PortPaths {
  std::string ChipPrefix;
  std::string Fifo;
};

// The board's paths under the device root: /dev/gpiochip and /run/buttons.
PortPaths DefaultPortPaths();

// A ChardevPort when the chip's path is a character device, otherwise a KeyPort on the FIFO
// that reports the lines it ignores to the logger, when there is one (it must outlive the
// ports).
PortOpener DefaultPortOpener(PortPaths paths = DefaultPortPaths(), dbg::Logger* logger = nullptr);

// What a port returns when it cannot open its chip, the cause wrapped.
helpers::Error ChipOpenError(helpers::Error cause);

// The port of chip `chip` through the default opener.
helpers::Result<std::shared_ptr<GPIOPort>> NewPort(int chip, std::string_view consumer);

// A requested line: where it sits and the port it was requested from. A closed pad has
// UniqueID kNoPad and no port.
struct Pad : PadInfo {
  std::shared_ptr<GPIOPort> Port;

  // The port's level of the pad's line; without a port 2 and
  // "error reading GPIO: port = nil for UniqueID <id>".
  PinLevel ReadPin() const;
};

// The outcome of MakeButtonPad.
struct PadResult {
  inputs::Pad Pad;  // a closed pad unless Created
  bool Created = false;
  helpers::Error Err;
};

// Builds the pad of one button. The port of an existing pad on the same chip is reused;
// otherwise a port is opened with the consumer label. When an existing pad already has the
// id, the request is refused if refuseDuplicates is set; otherwise that pad is closed first
// (its port is closed when no other pad of `existing` uses it). The new pad is not added to
// `existing`.
PadResult MakeButtonPad(buttons::ID id, const Handler& handler, std::string_view consumer,
                        std::vector<Pad>& existing, bool refuseDuplicates,
                        const PortOpener& open = DefaultPortOpener());

// The outcome of InitGPIOPads: the extended list and one error per refused or failed id.
struct PadsResult {
  std::vector<Pad> Pads;
  std::vector<helpers::Error> Errs;
};

// Appends a pad for each id in order to `existing`, refusing an id whose pad is already in
// the list. Every failure is collected and the next id is tried. Without a handler the list
// is returned unchanged.
PadsResult InitGPIOPads(const std::vector<buttons::ID>& ids, const Handler& handler,
                        std::string_view consumer, std::vector<Pad> existing,
                        const PortOpener& open = DefaultPortOpener());

// Closes the port of every pad, each shared port once, and clears the port of every pad.
void Close(std::vector<Pad>& pads);

}  // namespace inputs
