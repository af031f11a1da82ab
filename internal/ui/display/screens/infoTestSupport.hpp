// What a screen shows, read from its widget tree for the tests of the information and
// pop-up screens: the shown labels in tree order and the pictures, leaving out the shared
// bars, the confirm dialog and the background.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/display/screens/commonData.hpp"
#include "internal/ui/display/screens/widgets/flexlabel/flexlabel.hpp"
#include "internal/ui/toolkit/primitives.hpp"
#include "internal/ui/toolkit/widgets.hpp"

namespace screens::testing {

struct ShownTree {
  std::vector<std::shared_ptr<flexlabel::FlexLabel>> labels;  // shown ones, in order
  std::vector<std::string> pictures;                          // file names, in order
  std::vector<std::shared_ptr<toolkit::ProgressBar>> bars;

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& l : labels) out.push_back(l->Text());
    return out;
  }
};

namespace detail {
inline void walk(const toolkit::Object& o, ScnDataCommon& common, ShownTree& tree) {
  if (!o || !o->Visible()) return;
  if (o == common.getBkgndTop().container || o == common.getBkgndBot().container ||
      (common.HasConfirmDialog() && o == common.ConfirmDialog().overlay)) {
    return;
  }
  if (auto label = std::dynamic_pointer_cast<flexlabel::FlexLabel>(o)) {
    tree.labels.push_back(label);
  } else if (auto image = std::dynamic_pointer_cast<toolkit::Image>(o)) {
    if (image->GetResource()) tree.pictures.push_back(image->GetResource()->Name());
  } else if (auto icon = std::dynamic_pointer_cast<toolkit::Icon>(o)) {
    if (icon->Resource) tree.pictures.push_back(icon->Resource->Name());
  } else if (auto bar = std::dynamic_pointer_cast<toolkit::ProgressBar>(o)) {
    tree.bars.push_back(bar);
  } else if (auto container = std::dynamic_pointer_cast<toolkit::Container>(o)) {
    for (const auto& child : container->Objects()) walk(child, common, tree);
  }
}
}  // namespace detail

// The shown content of a screen's container.
inline ShownTree shownOn(const toolkit::ContainerPtr& screen, ScnDataCommon& common) {
  ShownTree tree;
  detail::walk(screen, common, tree);
  return tree;
}

}  // namespace screens::testing
