// The support files compiled into the program: the system configuration, the sensor
// table (sensorSpec.csv), the upgrade start script, the public root certificate and the
// hot-spot's set-up pages (web/), each under its path in the support tree
// ("support/zovconfig.json", "support/web/index.html", ...).
#pragma once

#include <span>
#include <string_view>

namespace supportfiles {

struct File {
  std::string_view path;
  std::string_view data;
};

std::span<const File> Files();

// The content of one file by its path, or nothing.
inline const File* Find(std::string_view path) {
  for (const File& f : Files()) {
    if (f.path == path) {
      return &f;
    }
  }
  return nullptr;
}

}  // namespace supportfiles
