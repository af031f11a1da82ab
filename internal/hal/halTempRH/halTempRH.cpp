#include "internal/hal/halTempRH/halTempRH.hpp"

#include <sys/stat.h>

#include <string_view>

#include "vorrel/helpers/files.hpp"
#include "vorrel/helpers/numbers.hpp"

namespace halTempRH {
namespace {

// Room for the whole of a temperature attribute file.
constexpr std::size_t kMaxTempText = 4096;

// "<name> <cause>", keeping the cause.
helpers::Error named(std::string_view name, const helpers::Error& cause) {
  return helpers::MakeError(std::string(name) + " " + cause.Message(), {cause});
}

// One zone's temperature in °C, or the error named after the zone.
float readZone(std::string_view name, const std::string& path, helpers::Error& err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    err =
        helpers::Error::New(std::string(name) + " file '" + path + "' is missing or a directory?");
    return 0;
  }
  auto content = helpers::ReadFile(path, kMaxTempText);
  if (!content) {
    err = named(name, content.error());
    return 0;
  }
  std::string_view text = *content;
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  auto milli = helpers::Atoi(text);
  if (!milli) {
    err = named(name, milli.error());
    return 0;
  }
  return static_cast<float>(*milli) / 1000.0f;
}

}  // namespace

tphaltemprh::CPUTemp ReadCPUTemp(const std::string& zone0, const std::string& zone1) {
  tphaltemprh::CPUTemp t;
  t.CPUTemp0 = readZone("CPUTemp0", zone0, t.CPUErr0);
  t.CPUTemp1 = readZone("CPUTemp1", zone1, t.CPUErr1);
  return t;
}

}  // namespace halTempRH
