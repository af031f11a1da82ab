/*
 * Checks the pad table, pad building and port sharing against fake ports, and checks the default
 * opener and chip open errors against a temporary device tree. PadsTest builds pads through
 * testsupport::FakePorts with a handler that records every Event in seen_. Tests drive edges
 * through the fakes and read back what the handler got. DeviceTreeTest gives each test its own dev
 * and run directories, so the opener's choice between chip device and FIFO follows from the files
 * a test creates.
 */
#include "internal/hal/halGPIO/inputs/inputs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/hal/halGPIO/inputs/chardevPort.hpp"
#include "internal/hal/halGPIO/inputs/keyPort.hpp"
#include "internal/testsupport/fakePort.hpp"
#include "internal/testsupport/testsupport.hpp"

namespace inputs {
namespace {

namespace fs = std::filesystem;
using buttons::ID;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the messages in order, so ElementsAre checks both the text and the order of the errors.
std::vector<std::string> messages(const std::vector<helpers::Error>& errs) {
  std::vector<std::string> out;
  for (const auto& e : errs) {
    out.push_back(e.Message());
  }
  return out;
}

std::vector<ID> idsOf(const std::vector<Pad>& pads) {
  std::vector<ID> out;
  for (const auto& p : pads) {
    out.push_back(p.UniqueID);
  }
  return out;
}

TEST(PadTable, PlacesEveryButtonAndNothingElse) {
  struct row {
    ID id;
    int chip, line;
  };
  for (const row& r : std::vector<row>{{ID::Pwr, 2, 0},
                                       {ID::Up, 2, 7},
                                       {ID::Right, 2, 9},
                                       {ID::Down, 1, 20},
                                       {ID::Left, 3, 0},
                                       {ID::Ok, 0, 1},
                                       {ID::PwrLatch, 3, 27}}) {
    auto info = LookupPad(r.id);
    ASSERT_TRUE(info) << buttons::String(r.id);
    // PadInfo takes id, line, chip, while the rows list chip before line.
    EXPECT_EQ(*info, (PadInfo{r.id, r.line, r.chip})) << buttons::String(r.id);
  }
  // Ids with no table entry, kNoPad itself included, give nothing.
  for (ID id : {ID::Unassigned, ID::None, static_cast<ID>(42), kNoPad}) {
    EXPECT_FALSE(LookupPad(id)) << static_cast<int>(id);
  }
}

class PadsTest : public ::testing::Test {
 protected:
  PadsResult init(const std::vector<ID>& ids, std::vector<Pad> existing = {}) {
    return InitGPIOPads(ids, handler_, "lumbra", std::move(existing), fakes_.Opener());
  }

  testsupport::FakePorts fakes_;
  std::vector<Event> seen_;
  // Records each event in arrival order.
  Handler handler_ = [this](const Event& e) { seen_.push_back(e); };
};

TEST_F(PadsTest, ButtonsOfOneChipShareItsPortAndEdgesReachTheHandler) {
  auto r = init({ID::Pwr, ID::Up, ID::Right, ID::Down, ID::Left, ID::Ok});
  EXPECT_THAT(r.Errs, IsEmpty());
  EXPECT_THAT(idsOf(r.Pads), ElementsAre(ID::Pwr, ID::Up, ID::Right, ID::Down, ID::Left, ID::Ok));
  EXPECT_EQ(fakes_.Ports().size(), 4u);
  for (int chip : {0, 1, 2, 3}) {
    EXPECT_EQ(fakes_.Opens(chip), 1) << chip;
    EXPECT_EQ(fakes_.Port(chip)->Consumer(), "lumbra");
  }
  EXPECT_THAT(fakes_.Port(2)->Lines(), ElementsAre(0, 7, 9));
  // Pads[0] and Pads[1] are Pwr and Up on chip 2; Pads[3] is Down on chip 1.
  EXPECT_EQ(r.Pads[0].Port, r.Pads[1].Port);
  EXPECT_NE(r.Pads[0].Port, r.Pads[3].Port);

  // The event's Time is the time the fake passes with the edge.
  const helpers::Time at{std::chrono::seconds{1'700'000'000}};
  ASSERT_TRUE(fakes_.Edge(ID::Up, Direction::Falling, at));
  ASSERT_TRUE(fakes_.Edge(ID::Ok, Direction::Rising, at));
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].ID, ID::Up);
  EXPECT_EQ(seen_[0].SignalDirection, Direction::Falling);
  EXPECT_EQ(seen_[0].Time, at);
  EXPECT_EQ(seen_[1].ID, ID::Ok);
  EXPECT_EQ(seen_[1].SignalDirection, Direction::Rising);
}

TEST_F(PadsTest, RefusesAnIdAlreadyInTheListAndKeepsTheFirstPad) {
  const std::string inUse =
      "error creating Up/sw2 GPIO Input, consumer: 'lumbra', as the ID is already in use";
  // The second Up is refused within the same call, as the first is already in the list.
  auto r = init({ID::Up, ID::Up});
  EXPECT_THAT(messages(r.Errs), ElementsAre(inUse));
  ASSERT_THAT(idsOf(r.Pads), ElementsAre(ID::Up));
  auto port = r.Pads[0].Port;
  ASSERT_TRUE(port);

  // A later call that extends the list refuses it too and leaves the first pad alone.
  auto again = init({ID::Up, ID::Down}, r.Pads);
  EXPECT_THAT(messages(again.Errs), ElementsAre(inUse));
  ASSERT_THAT(idsOf(again.Pads), ElementsAre(ID::Up, ID::Down));
  // The same port, still one open and no close on chip 2: the first pad was neither replaced nor
  // reopened.
  EXPECT_EQ(again.Pads[0].Port, port);
  EXPECT_EQ(fakes_.Opens(2), 1);
  EXPECT_EQ(fakes_.Port(2)->Closes(), 0);
}

TEST_F(PadsTest, CollectsEveryFailureAndGoesOnWithTheNextId) {
  const auto boom = helpers::Error::New("boom");
  fakes_.FailOpen(2, boom);
  fakes_.FailAddPin(0, 1, helpers::Error::New("busy"));
  auto r = init({ID::Unassigned, ID::Up, ID::Down, ID::Ok, ID::None});
  EXPECT_THAT(messages(r.Errs),
              ElementsAre("Invalid button ID sw?",
                          "error creating Up/sw2 GPIO Input, group: 2, consumer: 'lumbra' err: "
                          "error initializing new chip: boom",
                          "error adding Ok/sw6 to GPIO Input: group: 0, pin: 1 err: "
                          "error initializing line: busy",
                          "Invalid button ID None"));
  // The open error stays reachable as the cause under both wrappers.
  EXPECT_TRUE(helpers::Is(r.Errs[1], boom));
  EXPECT_THAT(idsOf(r.Pads), ElementsAre(ID::Down));
  // The port opened for the failed Ok pad alone is closed again.
  EXPECT_EQ(fakes_.Port(0)->Closes(), 1);
}

TEST_F(PadsTest, AFailedLineLeavesASharedPortOpen) {
  fakes_.FailAddPin(2, 7, helpers::Error::New("busy"));
  // Pwr opens chip 2; Up reuses that port and its line fails, so the port, not opened for Up,
  // stays open for Pwr.
  auto r = init({ID::Pwr, ID::Up});
  EXPECT_THAT(messages(r.Errs), ElementsAre("error adding Up/sw2 to GPIO Input: group: 2, pin: 7 "
                                            "err: error initializing line: busy"));
  EXPECT_THAT(idsOf(r.Pads), ElementsAre(ID::Pwr));
  EXPECT_EQ(fakes_.Port(2)->Closes(), 0);
  // Pwr is still readable, at the fake's released level 1.
  EXPECT_EQ(r.Pads[0].ReadPin().Level, 1);
}

TEST_F(PadsTest, WithoutAHandlerTheListIsReturnedUnchanged) {
  auto first = init({ID::Pwr});
  // Even the invalid Unassigned gives no error, as nothing is looked up without a handler.
  auto r = InitGPIOPads({ID::Up, ID::Unassigned}, Handler{}, "lumbra", first.Pads, fakes_.Opener());
  EXPECT_THAT(r.Errs, IsEmpty());
  EXPECT_THAT(idsOf(r.Pads), ElementsAre(ID::Pwr));
  EXPECT_EQ(fakes_.Ports().size(), 1u);
}

TEST_F(PadsTest, ReplacingAPadClosesTheOldOneWhenDuplicatesAreAllowed) {
  auto r = init({ID::Up});
  auto old = r.Pads[0].Port;
  // With duplicates allowed, the existing Up pad is closed first; as no other pad used its port,
  // that port is closed and a new one is opened.
  auto made = MakeButtonPad(ID::Up, handler_, "lumbra", r.Pads, false, fakes_.Opener());
  ASSERT_FALSE(made.Err) << made.Err.Message();
  EXPECT_TRUE(made.Created);
  EXPECT_EQ(r.Pads[0].UniqueID, kNoPad);
  EXPECT_FALSE(r.Pads[0].Port);
  EXPECT_EQ(fakes_.Opens(2), 2);
  // Ports()[0] is the first port opened, the one of the replaced pad.
  EXPECT_EQ(fakes_.Ports()[0]->Closes(), 1);
  EXPECT_NE(made.Pad.Port, old);
}

TEST_F(PadsTest, CloseClosesEachSharedPortOnce) {
  // Up and Pwr share chip 2, and Down is on chip 1.
  auto r = init({ID::Up, ID::Down, ID::Pwr});
  Close(r.Pads);
  EXPECT_EQ(fakes_.Port(2)->Closes(), 1);
  EXPECT_EQ(fakes_.Port(1)->Closes(), 1);
  for (const Pad& p : r.Pads) {
    EXPECT_FALSE(p.Port) << buttons::String(p.UniqueID);
  }
  Close(r.Pads);  // nothing left to close
  EXPECT_EQ(fakes_.Port(2)->Closes(), 1);
}

TEST_F(PadsTest, ReadPinGivesTheLevelOrSaysWhyNot) {
  auto r = init({ID::Up, ID::Down});
  const Pad& up = r.Pads[0];
  EXPECT_EQ(up.ReadPin().Level, 1);
  // A falling edge is a press, which pulls the line low.
  fakes_.Edge(ID::Up, Direction::Falling);
  PinLevel pressed = up.ReadPin();
  EXPECT_EQ(pressed.Level, 0);
  EXPECT_FALSE(pressed.Err);

  PinLevel missing = up.Port->ReadPin(3);
  EXPECT_EQ(missing.Level, 2);
  EXPECT_EQ(missing.Err.Message(), "pin 3 has not been added to port 2");

  fakes_.Port(1)->FailRead(20, helpers::Error::New("input/output error"));
  PinLevel failed = r.Pads[1].ReadPin();
  EXPECT_EQ(failed.Level, 2);
  EXPECT_EQ(failed.Err.Message(), "error reading pin: input/output error");

  Pad portless = up;
  portless.Port.reset();
  PinLevel none = portless.ReadPin();
  EXPECT_EQ(none.Level, 2);
  // The id is printed as a number: 1 for Up here, -1 for kNoPad in an empty pad.
  EXPECT_EQ(none.Err.Message(), "error reading GPIO: port = nil for UniqueID 1");
  EXPECT_EQ(Pad{}.ReadPin().Err.Message(), "error reading GPIO: port = nil for UniqueID -1");
}

// A temporary device root.
class DeviceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "run");
  }

  PortPaths paths() const {
    return {(root_ / "dev/gpiochip").string(), (root_ / "run/buttons").string()};
  }

  testsupport::TempDir tmp_{"inputs"};
  const fs::path root_{tmp_.Path()};
};

TEST_F(DeviceTreeTest, AChipDeviceThatCannotBeOpenedIsAnError) {
  const std::string missing = (root_ / "dev/gpiochip9").string();
  // The missing file fails at open, before any ioctl.
  auto r = ChardevPort::Open(9, "lumbra", missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "error initializing new chip: open " + missing + ": no such file or directory");

  const std::string plain = (root_ / "dev/gpiochip0").string();
  std::ofstream(plain) << "not a chip";
  // A regular file opens, but the chip-information ioctl is refused.
  auto notChip = ChardevPort::Open(0, "lumbra", plain);
  ASSERT_FALSE(notChip);
  EXPECT_EQ(notChip.error().Message(),
            "error initializing new chip: ioctl " + plain + ": inappropriate ioctl for device");
}

TEST_F(DeviceTreeTest, WithoutChipDevicesTheDefaultOpenerReadsTheFifo) {
  const std::string fifo = paths().Fifo;
  // No gpiochip2 exists, so the opener goes to the FIFO, which does not exist yet either.
  auto none = DefaultPortOpener(paths())(2, "lumbra");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(),
            "error initializing new chip: open " + fifo + ": no such file or directory");

  std::ofstream(fifo) << "press Up\n";
  auto plain = DefaultPortOpener(paths())(2, "lumbra");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().Message(), "error initializing new chip: " + fifo + " is not a FIFO");

  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO now exists; gpiochip2 is a regular file, not a character device, so the opener still
  // picks KeyPort.
  std::ofstream(root_ / "dev/gpiochip2") << "";  // a regular file is no chip
  auto port = DefaultPortOpener(paths())(2, "lumbra");
  ASSERT_TRUE(port) << port.error().Message();
  EXPECT_NE(dynamic_cast<KeyPort*>(port->get()), nullptr);
  (*port)->Close();
}

}  // namespace
}  // namespace inputs
