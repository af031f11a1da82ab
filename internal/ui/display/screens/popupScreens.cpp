/*
 * Builds and drives the pop-up screens. These are footers that reveal button hints once a pop-up
 * is ready, a shared frame that puts content above a footer, the alarm pop-up, and note pop-ups
 * with a source and a problem line. buildPopup installs the footer before building the frame,
 * because the frame builder calls its container(). Update refreshes the footer only after
 * setReady(true), and OnScreenChange clears readiness and hides the footer again. On each update
 * the alarm footer reads the buzzer's silence state and the screen's willHide, so its wording
 * follows whether the stop column is shown.
 */
#include "internal/ui/display/screens/popupScreens.hpp"

#include <string_view>
#include <utility>

#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/infoScreens.hpp"
#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/screenparse/screenparse.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;
using flexlabel::FillMode;
using toolkit::TextAlign;

// The alarm's dates: "Jan 2".
constexpr std::string_view kAlarmDateLayout = "Jan 2";

// Shows or hides the label; true when that changed its visibility.
bool changeVisibility(flexlabel::FlexLabel& label, bool visible) {
  // Leaves the label untouched when it is already in the requested state. The boolean result lets
  // callers OR several changes together.
  if (label.Visible() == visible) {
    return false;
  }
  SetVisible(label, visible);
  return true;
}

// Sets the text when it differs (a refresh only for a change).
void changeText(flexlabel::FlexLabel& label, const std::string& text) {
  if (label.Text() != text) {
    label.SetText(text);
  }
}

// Makes a new icon on each call, from the white warning image.
std::shared_ptr<toolkit::Icon> warningSign() {
  return toolkit::NewIcon(ToResource(images::GetIcon(images::IconID::WarningWhite)));
}

}  // namespace

// --- Footers ---

toolkit::ContainerPtr defaultFooter::container() {
  // The label is made once and hidden until update(); later calls reuse it but wrap it in a new
  // centre container each time.
  if (!label_) {
    label_ = pressAnyButtonTo("dismiss").label;
    label_->Hide();
  }
  return toolkit::NewCenter({label_});
}

void defaultFooter::reset() {
  // Relies on container() having run, since label_ is only created there.
  label_->Hide();
}

bool defaultFooter::update() {
  // True only on the first show after a hide, matching the popupFooter::update contract.
  const bool wasHidden = !label_->Visible();
  label_->Show();
  return wasHidden;
}

alarmFooter::alarmFooter(Silenter& buzzer, hider& hide) : buzzer_(buzzer), hider_(hide) {
}

toolkit::ContainerPtr alarmFooter::container() {
  // The lines are made once. The silence line must sit at index 0 and the dismiss line at 1,
  // because update() and footers() index them that way.
  if (footers_.empty()) {
    const toolkit::TextStyle bold{.Bold = true};
    auto silence = infoLabel("", 12);
    silence->style = bold;
    auto dismiss = pressAnyButtonTo("").label;
    dismiss->SetStyle(bold);
    silence->Hide();
    dismiss->Hide();
    footers_ = {silence, dismiss};
  }
  // Each call builds a new box around the same two labels.
  return toolkit::NewVBox({footers_[0], footers_[1]});
}

void alarmFooter::reset() {
  for (const auto& line : footers_) {
    line->Hide();
  }
}

bool alarmFooter::update() {
  flexlabel::FlexLabel& silence = *footers_[0];
  flexlabel::FlexLabel& dismiss = *footers_[1];
  const bool silenced = buzzer_.Silent();
  // The dismiss line shows in both states once the footer updates.
  bool changed = changeVisibility(dismiss, true);
  // "hide" while the alarm's stop column is hidden, "dismiss" once it has stopped.
  const std::string verb = hider_.willHide() ? "hide" : "dismiss";
  if (!silenced) {
    changeText(silence, "Press < to silence alarm");
    // changeVisibility comes first in the expression so it still runs when changed is already
    // true. With || the other way round it would be skipped.
    changed = changeVisibility(silence, true) || changed;
    changeText(dismiss, "Press > to " + verb + " and silence alarm");
  } else {
    // The silence line is hidden before its text is cleared, so the footer keeps only the dismiss
    // line.
    changed = changeVisibility(silence, false) || changed;
    changeText(silence, "");
    changeText(dismiss, "Press any button to " + verb);
  }
  return changed;
}

// --- The pop-up frame ---

void popupBase::buildPopup(const ScreenDeps& deps, tpdisplay::ScreenMode mode,
                           std::unique_ptr<popupFooter> footer,
                           const Lcdcontainer::Builder& content) {
  // A null footer falls back to the default "dismiss" footer.
  footer_ = footer ? std::move(footer) : std::make_unique<defaultFooter>();
  // footer_ must be set before build, because the builder lambda calls footer_->container().
  build(deps, FrameFor(mode), [this, &content] {
    auto bottom = toolkit::NewVBox({footer_->container(), gap()});
    // The footer and a gap go at the bottom of the border, and the content fills the centre.
    return toolkit::NewBorder(nullptr, bottom, nullptr, nullptr, {content()});
  });
}

void popupBase::Update() {
  // The flag is cleared on every refresh, so it reports only content filled in since the previous
  // Update.
  dataUpdated_ = false;
  if (ready_) {
    // The footer's change result is not used here; the frame refresh below follows either way.
    footer_->update();
  }
  frame().BackgroundUpdateQuery();
}

helpers::Error popupBase::OnScreenChange(bool /*active*/) {
  // Both entering and leaving reset the pop-up, so the footer stays hidden until setReady(true) is
  // called again.
  ready_ = false;
  footer_->reset();
  return {};
}

// --- Alarm pop-up ---

PopupAlarmScreen::PopupAlarmScreen(const ScreenDeps& deps, Silenter& buzzer) {
  // The footer holds this screen as its hider. The footer is owned by the screen through footer_,
  // so it goes when the screen does.
  buildPopup(deps, M::SensorAlarmPopup, std::make_unique<alarmFooter>(buzzer, *this),
             [this] { return content(); });
}

// Runs inside build and stores every label in labels_ for UpdatePopupScreen and ScreenAsObject.
toolkit::ContainerPtr PopupAlarmScreen::content() {
  labels& l = labels_;
  // Stop labels fill their space and align to the trailing edge; start labels fit their text and
  // align to the leading edge.
  const auto stopLabel = [](std::string text, float size) {
    return infoLabel(std::move(text), size, FillMode::FillSpace, TextAlign::Trailing);
  };
  const auto startLabel = [](std::string text, float size) {
    return infoLabel(std::move(text), size, FillMode::FitContent, TextAlign::Leading);
  };
  l.startTimeTitle = startLabel("Started", 13);
  l.startTmLbl = startLabel("", 16);
  l.startDtLbl = startLabel("", 14);
  l.stopTitleLbl = stopLabel("Stopped", 13);
  l.stopTmLbl = stopLabel("", 16);
  l.stopDtLbl = stopLabel("", 14);
  // A 3-wide, zero-height spacer insets the start column from the left.
  auto start = toolkit::NewHBox({layouts::NewSizedItem(nullptr, 3, 0),
                                 toolkit::NewVBox({l.startTimeTitle, l.startTmLbl, l.startDtLbl})});
  // The stop column sits on the right side of a left-and-right row so it hugs the right edge, with
  // a 3-wide spacer as its inset.
  auto stop = layouts::NewLeftAndRightContainer(
      {}, {toolkit::NewHBox({toolkit::NewVBox({l.stopTitleLbl, l.stopTmLbl, l.stopDtLbl}),
                             layouts::NewSizedItem(nullptr, 3, 0)})});
  auto header = toolkit::NewGridWithColumns(3, {start, warningSign(), stop});

  l.channelLbl = infoLabel("", 22);
  l.exceeded = infoLabel("Exceeded", 20);
  l.setPointLbl = infoLabel("", 20);
  l.thresholdLbl = infoLabel("", 20);
  l.peakValueLbl = infoLabel("", 14);
  // This order sets the "info i" keys in ScreenAsObject: the channel is "info 0" and the peak is
  // "info 4".
  infoLabels_ = {l.channelLbl, l.exceeded, l.setPointLbl, l.thresholdLbl, l.peakValueLbl};
  auto centre = toolkit::NewCenter({toolkit::NewVBox(
      {l.channelLbl, l.exceeded, l.setPointLbl, l.thresholdLbl, l.peakValueLbl})});
  return toolkit::NewBorder(toolkit::NewVBox({gap(), header}), nullptr, nullptr, nullptr, {centre});
}

std::string PopupAlarmScreen::timeText(helpers::Time t) const {
  // Without a config the time falls back to a fixed layout in the local zone.
  return config() != nullptr ? config()->TimeInUserFormat(t)
                             : helpers::FormatTime(t, "15:04", helpers::LocalZone());
}

void PopupAlarmScreen::UpdatePopupScreen(const std::string& channel, const std::string& setPoint,
                                         const std::string& threshold, const std::string& peak,
                                         bool critical, helpers::Time start, helpers::Time stop) {
  labels& l = labels_;
  l.startTmLbl->SetText(timeText(start));
  l.startDtLbl->SetText(helpers::FormatTime(start, kAlarmDateLayout, helpers::LocalZone()));
  // A zero stop time means the alarm is still running.
  const bool stopped = !helpers::IsZero(stop);
  // Hiding the stop column while running is also what makes willHide() true.
  for (const auto& label : {l.stopTitleLbl, l.stopTmLbl, l.stopDtLbl}) {
    SetVisible(*label, stopped);
  }
  // Stop texts are written only when stopped; while hidden they keep their previous values.
  if (stopped) {
    l.stopTmLbl->SetText(timeText(stop));
    l.stopDtLbl->SetText(helpers::FormatTime(stop, kAlarmDateLayout, helpers::LocalZone()));
  }
  l.channelLbl->SetText(ShownText(channel));
  l.setPointLbl->SetText(ShownText(setPoint) + " Set Point");
  l.thresholdLbl->SetText(ShownText(threshold));
  l.peakValueLbl->SetText("Peak: " + ShownText(peak));
  // The colour is skipped when the frame has no background rectangle.
  if (const auto& rect = frame().bkgRect()) {
    rect->FillColor = ThemeColour(critical ? 17 : 16);
    rect->Refresh();
  }
  // Set on every call, unlike updateLabels, which sets it only on a change.
  dataUpdated_ = true;
}

bool PopupAlarmScreen::willHide() {
  return !labels_.stopTmLbl->Visible();
}

std::string PopupAlarmScreen::ScreenAsObject() {
  const labels& l = labels_;
  screenparse::Details details{.Title = "Alarm"};
  details.Details["start time title"] = l.startTimeTitle->Text();
  details.Details["start time label"] = l.startTmLbl->Text();
  details.Details["start date label"] = l.startDtLbl->Text();
  // Stop keys are included only while the stop column is shown.
  if (l.stopTmLbl->Visible()) {
    details.Details["stop time title"] = l.stopTitleLbl->Text();
    details.Details["stop time label"] = l.stopTmLbl->Text();
    details.Details["stop date label"] = l.stopDtLbl->Text();
  }
  // Hidden labels are left out without renumbering, so each label keeps its own index in the key.
  for (std::size_t i = 0; i < infoLabels_.size(); ++i) {
    if (infoLabels_[i]->Visible()) {
      details.Details["info " + std::to_string(i)] = infoLabels_[i]->Text();
    }
  }
  screenparse::Screen s;
  s.Details = std::move(details);
  return ScreenObjectLine(s);
}

// --- Note pop-ups ---

popupNoteBase::popupNoteBase(const ScreenDeps& deps, tpdisplay::ScreenMode mode, std::string title)
    : title_(std::move(title)) {
  // The labels are created inside the builder, and title_ is already set by the initializer list
  // when it runs.
  buildPopup(deps, mode, nullptr, [this] {
    sourceLabel_ = infoLabel("", 22);
    problemLabel_ = infoLabel("", 18);
    return toolkit::NewCenter(
        {toolkit::NewVBox({infoLabel(title_, 24), gap(),
                           toolkit::NewCenter({layouts::NewSizedItem(warningSign(), 60, 60)}),
                           gap(20), sourceLabel_, problemLabel_})});
  });
}

void popupNoteBase::updateLabels(const std::string& source, const std::string& problem) {
  const std::string shownSource = ShownText(source);
  const std::string shownProblem = ShownText(problem);
  // The shown forms are compared, so raw texts that display the same count as no change and leave
  // the flag off.
  dataUpdated_ = shownSource != sourceLabel_->Text() || shownProblem != problemLabel_->Text();
  if (dataUpdated_) {
    sourceLabel_->SetText(shownSource);
    problemLabel_->SetText(shownProblem);
  }
}

std::string popupNoteBase::ScreenAsObject() {
  screenparse::Screen s;
  // The title goes in Details, and the top-level Title is left empty.
  s.Details = screenparse::Details{
      .Title = "",
      .Details = {
          {"title", title_}, {"source", sourceLabel_->Text()}, {"problem", problemLabel_->Text()}}};
  return ScreenObjectLine(s);
}

// Only the mode and the title differ between the two note pop-ups.
PopupSensorWarningScreen::PopupSensorWarningScreen(const ScreenDeps& deps)
    : popupNoteBase(deps, M::WarningPopup, "Sensor Warning") {
}

// Same as the sensor warning, with the low-battery mode and its own title.
PopupLowBatteryScreen::PopupLowBatteryScreen(const ScreenDeps& deps)
    : popupNoteBase(deps, M::LowBatteryPopup, "Battery Warning") {
}

}  // namespace screens
