// The static information screens' common parts and the first of them: the template every
// information screen is built from (an optional picture, centred white lines, an optional
// lower picture and extra objects, all centred on a coloured background without bars), the
// screen made only of that template, the splash screen and the shut-down screen. The
// upgrade, calibration and Wi-Fi screens are in their own files.
//
// The display builds each screen once; later calls change only texts. UI thread only (and
// the display's other callers, which the display serialises); nothing here takes a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/ui/display/screens/baseScreens.hpp"
#include "internal/ui/display/screens/images/images.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/display/tpdisplay/tpdisplay.hpp"
#include "internal/ui/toolkit/toolkit.hpp"

namespace screens {

// A white label of the information screens and pop-ups: centred and filling its row unless
// told otherwise; no size gives the theme's text size.
std::shared_ptr<flexlabel::FlexLabel> infoLabel(
    std::string text, std::optional<float> size = std::nullopt,
    flexlabel::FillMode fill = flexlabel::FillMode::FillSpace,
    toolkit::TextAlign align = toolkit::TextAlign::Center);

// A fixed gap of the given height (10: the information screens' gap).
toolkit::ContainerPtr gap(float height = 10);

// What the template shows, top to bottom.
struct InfoContent {
  std::optional<images::IconID> topImage{};     // 50 × 50, aspect ratio kept
  std::vector<std::string> lines{};             // size 25, white, centred
  std::optional<images::IconID> bottomImage{};  // 50 × 50, aspect ratio kept
  std::vector<toolkit::Object> extras{};        // null entries are left out
};

// The vertical box of the content, centred.
toolkit::ContainerPtr infoScreenTemplate(const InfoContent& content);

// Appends the hint "Press any button to <verb>..." under a 10-unit gap.
void addPressHint(std::vector<toolkit::Object>& extras, const std::string& verb = "continue");
// The content with the hint "Press any button to continue..." after its extras.
InfoContent withPressHint(InfoContent content);

// An information screen made only of the template: its texts never change.
class templateInfoScreen : public InfoScreenBase {
 protected:
  templateInfoScreen(const ScreenDeps& deps, tpdisplay::ScreenMode mode, InfoContent content);
};

// Mode 1: the maker's logo, "Press any button to start..." and a line about logging that
// the display sets (UpdateTextData).
class SplashScreen final : public InfoScreenBase {
 public:
  explicit SplashScreen(const ScreenDeps& deps);

  // The first text (when there is one) becomes the logging line.
  void UpdateTextData(const std::vector<std::string>& texts) override;

  const flexlabel::FlexLabel& loggingLabel() const { return *loggingLabel_; }

 private:
  std::shared_ptr<flexlabel::FlexLabel> loggingLabel_;
};

// Mode 13: "Shutting Down...".
class ShutdownScreen final : public templateInfoScreen {
 public:
  explicit ShutdownScreen(const ScreenDeps& deps);
};

}  // namespace screens
