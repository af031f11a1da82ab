#include "internal/hal/halSystem/halSystem.hpp"

#include <filesystem>
#include <system_error>

#include "internal/common/fileHelpers.hpp"
#include "vorrel/helpers/osError.hpp"

namespace halSystem {

HalSystem::ResetResult HalSystem::SystemConfigReset() const {
  if (!common::DirExists(overlayDir_)) {
    return {};
  }
  // remove_all never follows symbolic links: a link is unlinked, its target kept.
  std::error_code ec;
  std::filesystem::remove_all(overlayDir_, ec);
  if (ec) {
    return {false, helpers::PathError("remove", overlayDir_, ec.value())};
  }
  return {true, {}};
}

}  // namespace halSystem
