/*
 * Builds the static information screens from shared pieces: infoLabel makes the white labels, gap
 * makes fixed spacers, and infoScreenTemplate stacks an optional top picture, the lines, an
 * optional bottom picture and the non-null extras in a centred vertical box. templateInfoScreen
 * hands that box to build with the frame of its mode, and ShutdownScreen only fills in its two
 * lines. SplashScreen lays out its own column instead. It keeps its logging label so that
 * UpdateTextData can later replace that line with the first pushed text, cleaned by ShownText.
 */
#include "internal/ui/display/screens/infoScreens.hpp"

#include <utility>

#include "internal/ui/display/screens/layouts/layouts.hpp"
#include "internal/ui/display/screens/screenTable.hpp"
#include "internal/ui/display/screens/shownText.hpp"
#include "internal/ui/toolkit/layouts.hpp"
#include "internal/ui/toolkit/primitives.hpp"

namespace screens {

namespace {

using M = tpdisplay::ScreenMode;

constexpr float kLineSize = 25;
constexpr float kHintSize = 13;

// A picture of the template: 50 × 50 at least, aspect ratio kept.
toolkit::Object templateImage(images::IconID id) {
  auto image = toolkit::NewImageFromResource(ToResource(images::GetIcon(id)));
  image->SetMinSize({50, 50});
  // Contain scales the picture into its box without cropping, and SetMinSize keeps that box from
  // shrinking below 50 × 50.
  image->Fill = toolkit::ImageFill::Contain;
  return image;
}

}  // namespace

std::shared_ptr<flexlabel::FlexLabel> infoLabel(std::string text, std::optional<float> size,
                                                flexlabel::FillMode fill,
                                                toolkit::TextAlign align) {
  // The size option is appended only when a size is given, so a label built without one carries no
  // font-size option at all.
  std::vector<flexlabel::Option> options{flexlabel::WithFontColour(QColor(Qt::white)),
                                         flexlabel::WithAligment(align),
                                         flexlabel::WithFillMode(fill)};
  if (size) {
    options.push_back(flexlabel::WithFontSize(*size));
  }
  return flexlabel::NewFlexLabel(std::move(text), options);
}

toolkit::ContainerPtr gap(float height) {
  // A sized item with no content and zero width reserves only vertical space; gap() with its
  // default is 10 units high.
  return layouts::NewSizedItem(nullptr, 0, height);
}

toolkit::ContainerPtr infoScreenTemplate(const InfoContent& content) {
  std::vector<toolkit::Object> box;
  if (content.topImage) {
    box.push_back(templateImage(*content.topImage));
  }
  for (const std::string& line : content.lines) {
    box.push_back(infoLabel(line, kLineSize));
  }
  if (content.bottomImage) {
    box.push_back(templateImage(*content.bottomImage));
  }
  for (const toolkit::Object& extra : content.extras) {
    // Null extras are skipped so callers can pass optional widgets without checking them first.
    if (extra) {
      box.push_back(extra);
    }
  }
  return toolkit::NewCenter({toolkit::NewVBox(std::move(box))});
}

void addPressHint(std::vector<toolkit::Object>& extras, const std::string& verb) {
  // The spacer is pushed before the label, so the hint always sits one gap below whatever came
  // before it.
  PressAnyButton hint = pressAnyButtonTo(verb);
  extras.push_back(std::move(hint.spacer));
  extras.push_back(std::move(hint.label));
}

InfoContent withPressHint(InfoContent content) {
  addPressHint(content.extras);
  return content;
}

templateInfoScreen::templateInfoScreen(const ScreenDeps& deps, tpdisplay::ScreenMode mode,
                                       InfoContent content) {
  // content is captured by reference, so the builder must run before the constructor returns and
  // content goes out of scope.
  build(deps, FrameFor(mode), [&content] { return infoScreenTemplate(content); });
}

SplashScreen::SplashScreen(const ScreenDeps& deps) {
  // The builder captures this because it stores the logging label in the member that
  // UpdateTextData later writes to.
  build(deps, FrameFor(M::Splash), [this] {
    const images::IconImage logoImage = images::GetIconImage(images::IconID::Splash);
    auto logo = toolkit::NewImageFromResource(ToResource(logoImage.Picture));
    // Original fill shows the logo at its own size; the icon's optional minimum size, when
    // present, stops the layout from shrinking it.
    logo->Fill = toolkit::ImageFill::Original;
    if (logoImage.MinSize) {
      logo->SetMinSize({static_cast<float>(logoImage.MinSize->width()),
                        static_cast<float>(logoImage.MinSize->height())});
    }
    // Only the hint's label is used here, not its spacer; the first gap() above the hint stands in
    // for it.
    std::vector<toolkit::Object> middle{logo, gap(), pressAnyButtonTo("start").label};
    // Six more gaps, 60 units in all, separate the hint from the logging line.
    for (int i = 0; i < 6; ++i) {
      middle.push_back(gap());
    }
    // The logging line starts empty, which is why the splash shows "" as its second text until the
    // display pushes one.
    loggingLabel_ = infoLabel("", kHintSize);
    middle.push_back(loggingLabel_);
    // A one-column grid with spacers above and below puts the logo, hint and logging line in the
    // middle third of the page.
    return toolkit::NewGridWithColumns(
        1, {toolkit::NewSpacer(), toolkit::NewVBox(std::move(middle)), toolkit::NewSpacer()});
  });
}

void SplashScreen::UpdateTextData(const std::vector<std::string>& texts) {
  // An empty push leaves the previous logging line in place instead of blanking it.
  if (texts.empty()) {
    return;
  }
  // Only the first text is used; ShownText blanks control characters, replaces bad bytes and cuts
  // the text to kMaxShownChars characters.
  loggingLabel_->SetText(ShownText(texts.front()));
}

// Only lines is set, so this screen has no pictures and no extras.
ShutdownScreen::ShutdownScreen(const ScreenDeps& deps)
    : templateInfoScreen(deps, M::Shutdown, {.lines = {"Shutting", "Down..."}}) {
}

}  // namespace screens
