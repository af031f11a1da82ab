// The sensor summary screen (mode 3, "SensorSummary"): every channel of the sensor head on
// one page, one row each (display name, unit line or status in brackets, value, and the
// warming-up and ageing symbols). While the head has not answered, or reports an error for
// the whole head, a single centred message "Waiting for sensor head" shows instead of the
// list. The rows are sized by the number of channels (RowSizesFor) so that eight fit the
// page. The screen also gives the head's health text (used by the settings menu) and its
// JSON description.
//
// The table's sizes assume a toolkit whose text is lower than ours; the rows are drawn at
// the table's sizes when that many rows (eight at most) fit the list's height, and else
// scaled down until they do (FitRowSizes). dataLayout keeps the table's sizes.
//
// Built once by the display and never destroyed; the display hands it every snapshot
// (UpdateSensorData) and renders it. UI thread (and the display's other callers, which the
// display serialises); nothing here takes a lock.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/widgets/sensorlist/sensorlist.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

// The font sizes of the rows for a number of channels: up to 5 give 15/15/40, 6 and 7
// give 13/12/27, 8 to 99 give 11/8/22. None above 99 channels: the sizes chosen before
// stay.
std::optional<sensorlist::ItemLayoutParams> RowSizesFor(std::size_t channels);

// The most rows the page is made to show at once; more channels scroll out of view.
inline constexpr std::size_t kRowsOnPage = 8;

// The height of a list row drawn at the sizes: the row's minimum height and the list's
// padding above and below it.
float RowHeight(const sensorlist::ItemLayoutParams& sizes);

// The sizes at which `rows` rows fit `height`: the sizes themselves when they fit, else
// the sizes scaled down in steps of 5 % until they fit (half the sizes at the least).
sensorlist::ItemLayoutParams FitRowSizes(const sensorlist::ItemLayoutParams& sizes,
                                         std::size_t rows, float height);

class SensorSummaryInfoScreen final : public sensorBaseScreen {
 public:
  explicit SensorSummaryInfoScreen(const ScreenDeps& deps);

  // Stores the data, sizes the rows for its channel count and shows the list, or the
  // message when the data carries a head error. Always stays (Current).
  tpdisplay::ScreenMode UpdateSensorData(bool current,
                                         const tpdisplay::SensorDisplayData& data) override;
  // True when the data has no head error and at least one channel.
  bool SupportsLRNavigation() override;
  // The head error's text; "(None)" without channels; "Sensor Error" when a channel has an
  // error other than waiting for its first reading; else "Sensor Fail", "Warming...",
  // "Sensor Aging" or "All Healthy" by the channels' flags.
  std::string SensorHealthStr() override;
  // {"Sensor": {"Error": <message>}} while the message shows, else the channels' values
  // by display name and the channel errors by display name.
  std::string ScreenAsObject() override;

  // The widgets and the row sizes in use (for the display's tests and this screen's).
  const std::shared_ptr<toolkit::List>& listBox() const { return listBox_; }
  const std::shared_ptr<toolkit::Label>& errLabel() const { return errLabel_; }
  const sensorlist::ItemLayoutParams& dataLayout() const { return dataLayout_; }
  // The sizes the rows are drawn at (dataLayout fitted to the list's height).
  const sensorlist::ItemLayoutParams& shownLayout() const { return shownLayout_; }

 private:
  toolkit::ContainerPtr buildContent();
  int itemCount() const;
  toolkit::Object createItem();
  void updateItem(toolkit::ListItemID id, const toolkit::Object& object);
  // Fits the rows to the list's height (0: not laid out yet, the table's sizes); when the
  // sizes change, gives them to every row made so far (the list's measuring row among
  // them), so the list's row height follows. True when they changed.
  bool fitRows(float height);

  std::shared_ptr<toolkit::List> listBox_;
  std::shared_ptr<toolkit::Label> errLabel_;
  sensorlist::ItemLayoutParams dataLayout_;
  sensorlist::ItemLayoutParams shownLayout_;
  // What the rows were last fitted for (the fit is measured only when this changes).
  struct fitKey {
    float height = 0;
    std::size_t rows = 0;
    sensorlist::ItemLayoutParams sizes;
    friend bool operator==(const fitKey&, const fitKey&) = default;
  };
  std::optional<fitKey> fitted_;
  std::vector<std::weak_ptr<sensorlist::Item>> rows_;
};

}  // namespace screens
