/*
 * Shows the sensor summary: a list with one row per channel, or a centred "Waiting for sensor
 * head" label in its place while the stored snapshot has a head error. Row font sizes are first
 * picked from the channel count, then shrunk by the list area's layout callback until up to
 * kRowsOnPage rows fit its height. Rows the list creates are kept as weak references, so a size
 * change reaches the rows that already exist. UpdateSensorData stores the snapshot, refits the
 * rows, swaps list and label, and refreshes; the list then pulls rows through itemCount,
 * createItem and updateItem. SensorHealthStr and ScreenAsObject summarise the same stored
 * snapshot.
 */
#include "internal/ui/display/screens/sensorSummary.hpp"

#include "internal/ui/display/screens/shownText.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <limits>

#include "internal/sensor/tpsensor/tpsensor.hpp"
#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/sensorText.hpp"
#include "internal/ui/toolkit/layouts.hpp"

namespace screens {

namespace {

using tpdisplay::SensorDisplayStateFlag;

constexpr const char* kWaitingText = "Waiting for sensor head";

// upTo is an inclusive channel count, and entries are searched in order. So 4 channels get {15,
// 15, 40}, 6 get {13, 12, 27} and 50 get {11, 8, 22}; more than 99 match no entry.
struct rowSizes {
  std::size_t upTo;  // channels
  sensorlist::ItemLayoutParams params;
};
constexpr std::array<rowSizes, 3> kRowSizes = {{
    {5, {15, 15, 40}},
    {7, {13, 12, 27}},
    {99, {11, 8, 22}},
}};

// The unit line and the value of a channel, first match wins; a reading is still to be
// put in the user's number format.
struct rowTexts {
  std::string unit;
  std::string value;
  bool reading = false;
};
// The checks run in order: a wait for the first reading first (empty value), then any other error
// (the error text, "--"), Standby ("*"), Failed ("--"). Only the final case is a reading that the
// caller puts in the user's number format.
rowTexts textsOf(const tpdisplay::DisplayDetail& ch, const std::string& u) {
  if (WaitingForFirstReading(ch.Error)) {
    return {u + " (Waiting for first reading)", "", false};
  }
  if (ch.Error) {
    return {u + " (" + ShownText(ch.Error.Message()) + ")", "--", false};
  }
  if (ch.StateFlag == SensorDisplayStateFlag::Standby) {
    return {u + " (Standby Mode)", "*", false};
  }
  if (ch.StateFlag == SensorDisplayStateFlag::Failed) {
    return {u + " (Sensor FAILED)", "--", false};
  }
  return {u, FixedText(ch.DisplayValue, ch.DisplayDecimalPoints), true};
}

// The list's area: it fills its objects (the list) with the whole area and, before, fits
// the rows to the area's height.
class fitRowsLayout final : public toolkit::Layouter {
 public:
  explicit fitRowsLayout(std::function<void(float height)> fit) : fit_(std::move(fit)) {}

  // fit_ runs before the list is sized, so changed row sizes are already in place when the list
  // lays itself out.
  void Layout(const std::vector<toolkit::Object>& objects, toolkit::Size size) override {
    fit_(size.Height);
    for (const toolkit::Object& o : objects) {
      o->Move({0, 0});
      o->Resize(size);
    }
  }
  // The area asks for at least the largest minimum size among its objects.
  toolkit::Size MinSize(const std::vector<toolkit::Object>& objects) override {
    toolkit::Size min;
    for (const toolkit::Object& o : objects) {
      min = min.Max(o->MinSize());
    }
    return min;
  }

 private:
  std::function<void(float)> fit_;
};

sensorlist::ItemLayoutParams scaled(const sensorlist::ItemLayoutParams& p, float k) {
  return {p.NameHeight * k, p.UnitHeight * k, p.ValueHeight * k};
}

}  // namespace

// A throwaway row with these sizes is built only to measure it; its minimum height plus padding
// above and below is one row's height.
float RowHeight(const sensorlist::ItemLayoutParams& sizes) {
  const auto probe =
      sensorlist::NewSensorListItem(sizes.NameHeight, sizes.UnitHeight, sizes.ValueHeight);
  return probe->MinSize().Height + 2 * toolkit::Padding();
}

// Scale factors from 20/20 down to 11/20 are tried in 1/20 steps, and the first whose measured row
// height times rows fits the height is returned. For example, 5 rows in a height of 250 take the
// largest factor whose row measures at most 50. If none fits, half size is returned even if it
// still overflows.
sensorlist::ItemLayoutParams FitRowSizes(const sensorlist::ItemLayoutParams& sizes,
                                         std::size_t rows, float height) {
  // No rows means nothing to fit, so the sizes come back unchanged.
  if (rows == 0) {
    return sizes;
  }
  const auto fits = [&](const sensorlist::ItemLayoutParams& p) {
    return static_cast<float>(rows) * RowHeight(p) <= height;
  };
  for (int step = 20; step > 10; --step) {
    const sensorlist::ItemLayoutParams p = scaled(sizes, static_cast<float>(step) / 20);
    if (fits(p)) {
      return p;
    }
  }
  return scaled(sizes, 0.5f);
}

// Returns nullopt above 99 channels. buildContent then falls back to the smallest entry, and
// UpdateSensorData keeps the previous base sizes.
std::optional<sensorlist::ItemLayoutParams> RowSizesFor(std::size_t channels) {
  for (const rowSizes& r : kRowSizes) {
    if (r.upTo >= channels) {
      return r.params;
    }
  }
  return std::nullopt;
}

SensorSummaryInfoScreen::SensorSummaryInfoScreen(const ScreenDeps& deps) {
  build(deps, FrameFor(tpdisplay::ScreenMode::SensorSummary), [this] { return buildContent(); });
}

toolkit::ContainerPtr SensorSummaryInfoScreen::buildContent() {
  dataLayout_ = RowSizesFor(currentSensorData.DispData.size()).value_or(kRowSizes.back().params);
  shownLayout_ = dataLayout_;
  listBox_ = toolkit::NewList(
      [this] { return itemCount(); }, [this] { return createItem(); },
      [this](toolkit::ListItemID id, const toolkit::Object& object) { updateItem(id, object); });
  // The list stays hidden behind the waiting label until an UpdateSensorData without a head error.
  listBox_->Hide();
  errLabel_ = toolkit::NewLabelWithStyle(kWaitingText, toolkit::TextAlign::Center,
                                         toolkit::TextStyle{.Bold = true});
  // On each layout the area passes its height to fitRows, and the list is refreshed only when that
  // changed the row sizes.
  auto listArea = toolkit::NewContainer(std::make_shared<fitRowsLayout>([this](float height) {
                                          if (fitRows(height)) {
                                            listBox_->Refresh();
                                          }
                                        }),
                                        {listBox_});
  // The list area and the centred label are stacked in the same space, and UpdateSensorData keeps
  // only one of them shown.
  return toolkit::NewStack({listArea, toolkit::NewCenter({errLabel_})});
}

int SensorSummaryInfoScreen::itemCount() const {
  // A head error empties the list. Otherwise the count is the channel count, clamped to the int
  // range the list takes.
  if (currentSensorData.Err) {
    return 0;
  }
  return static_cast<int>(
      std::min<std::size_t>(currentSensorData.DispData.size(), std::numeric_limits<int>::max()));
}

toolkit::Object SensorSummaryInfoScreen::createItem() {
  auto row = sensorlist::NewSensorListItem(shownLayout_.NameHeight, shownLayout_.UnitHeight,
                                           shownLayout_.ValueHeight);
  // Expired entries are dropped on each creation, so rows_ does not keep growing with rows the
  // list has let go.
  std::erase_if(rows_, [](const std::weak_ptr<sensorlist::Item>& r) { return r.expired(); });
  rows_.push_back(row);
  return row;
}

bool SensorSummaryInfoScreen::fitRows(float height) {
  // Only up to kRowsOnPage rows have to fit the height, however many channels there are.
  const std::size_t rows = std::min(currentSensorData.DispData.size(), kRowsOnPage);
  // The height, row count and base sizes form a cache key, and a repeat of the last key does
  // nothing. The function returns true only when the shown sizes actually change, so callers
  // refresh only then.
  const fitKey key{height, rows, dataLayout_};
  if (fitted_ == key) {
    return false;
  }
  fitted_ = key;
  const sensorlist::ItemLayoutParams shown =
      height > 0 ? FitRowSizes(dataLayout_, rows, height) : dataLayout_;
  if (shown == shownLayout_) {
    return false;
  }
  shownLayout_ = shown;
  for (const auto& weak : rows_) {
    if (const auto row = weak.lock()) {
      row->SetParams(shown.NameHeight, shown.UnitHeight, shown.ValueHeight);
    }
  }
  return true;
}

void SensorSummaryInfoScreen::updateItem(toolkit::ListItemID id, const toolkit::Object& object) {
  const auto& channels = currentSensorData.DispData;
  // An id outside the stored snapshot is logged and the row is left as it was.
  if (id < 0 || static_cast<std::size_t>(id) >= channels.size()) {
    logger().Error("Sensor id out of range");
    return;
  }
  const auto row = std::dynamic_pointer_cast<sensorlist::Item>(object);
  if (!row) {
    return;
  }
  const tpdisplay::DisplayDetail& ch = channels[static_cast<std::size_t>(id)];
  // The sizes are reapplied on every update, so a row the list reuses matches the current fitted
  // sizes.
  row->SetParams(shownLayout_.NameHeight, shownLayout_.UnitHeight, shownLayout_.ValueHeight);
  row->SetName(ShownText(ch.DisplayName));
  const std::string u = UnitText{ch.Type, config()}.String();
  rowTexts texts = textsOf(ch, u);
  if (texts.reading) {
    texts.value = localise(texts.value);
  }
  row->SetUnits(std::move(texts.unit));
  // The warming icon wins: the aging icon shows only when the channel is not warming up.
  const bool warming = ch.Status.IsWarmingUp;
  if (warming) {
    row->warmingIcon->Show();
  } else {
    row->warmingIcon->Hide();
  }
  if (!warming && ch.Status.IsSensorAging) {
    row->agingIcon->Show();
  } else {
    row->agingIcon->Hide();
  }
  row->SetValue(std::move(texts.value));
  row->SetValueDim(ch.DimValue);
}

tpdisplay::ScreenMode SensorSummaryInfoScreen::UpdateSensorData(
    bool /*current*/, const tpdisplay::SensorDisplayData& data) {
  currentSensorData = data;
  if (const auto sizes = RowSizesFor(data.DispData.size())) {
    dataLayout_ = *sizes;
  }
  // The fit is redone with the list's current height, because a new channel count can change both
  // the base sizes and the number of rows.
  fitRows(listBox_->GetSize().Height);
  if (data.Err) {
    listBox_->Hide();
    errLabel_->Show();
  } else {
    errLabel_->Hide();
    listBox_->Show();
  }
  listBox_->Refresh();
  // Always returns Current, even with a head error, unlike the details screen.
  return tpdisplay::ScreenMode::Current;
}

bool SensorSummaryInfoScreen::SupportsLRNavigation() {
  // Left and Right paging is offered only when there is at least one channel and no head error.
  return !currentSensorData.Err && !currentSensorData.DispData.empty();
}

// Priority runs: the head error's message, "(None)", any channel error other than a wait for the
// first reading, then Failed, WarmingUp and aging flags, then "All Healthy". A channel that is
// only waiting for its first reading never yields "Sensor Error".
std::string SensorSummaryInfoScreen::SensorHealthStr() {
  const auto& data = currentSensorData;
  if (data.Err) {
    return data.Err.Message();
  }
  if (data.DispData.empty()) {
    return "(None)";
  }
  for (const auto& ch : data.DispData) {
    if (ch.Error && !WaitingForFirstReading(ch.Error)) {
      return "Sensor Error";
    }
  }
  const auto any = [&](auto pred) {
    return std::any_of(data.DispData.begin(), data.DispData.end(), pred);
  };
  if (any([](const auto& ch) { return ch.StateFlag == SensorDisplayStateFlag::Failed; })) {
    return "Sensor Fail";
  }
  if (any([](const auto& ch) { return ch.StateFlag == SensorDisplayStateFlag::WarmingUp; })) {
    return "Warming...";
  }
  if (any([](const auto& ch) { return ch.AgingFlag; })) {
    return "Sensor Aging";
  }
  return "All Healthy";
}

std::string SensorSummaryInfoScreen::ScreenAsObject() {
  screenparse::Sensor sensor;
  // Whether the error label is visible decides the content, and newlines in its text become
  // spaces. Channels are keyed by display name, so of two channels with the same name, the later
  // one's value and error text are kept.
  if (errLabel_->Visible()) {
    sensor.Error = errLabel_->Text;
    std::replace(sensor.Error.begin(), sensor.Error.end(), '\n', ' ');
  } else {
    for (const auto& ch : currentSensorData.DispData) {
      sensor.Channels[ch.DisplayName] = ch.DisplayValue;
      if (ch.Error) {
        sensor.Info[ch.DisplayName] = ch.Error.Message();
      }
    }
  }
  screenparse::Screen s;
  s.Sensor = std::move(sensor);
  return ScreenObjectLine(s);
}

}  // namespace screens
