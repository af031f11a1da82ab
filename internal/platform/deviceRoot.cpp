/*
 * Maps absolute board paths under KESTLE_DEVICE_ROOT, read anew from the environment on each call.
 */
#include "internal/platform/deviceRoot.hpp"

#include <cstdlib>

namespace platform {

std::string DeviceRoot() {
  const char* root = std::getenv(kDeviceRootVariable);
  if (root == nullptr) {
    return {};
  }
  std::string out(root);
  // "/srv/root//" becomes "/srv/root"; "///" stops at "/", turned into "" below.
  while (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  if (out == "/") {
    return {};
  }
  return out;
}

std::string DevicePath(std::string_view boardPath) {
  if (boardPath.empty() || boardPath.front() != '/') {
    return std::string(boardPath);
  }
  return DeviceRoot() + std::string(boardPath);
}

}  // namespace platform
