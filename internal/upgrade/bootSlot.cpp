/*
 * Reads numeric boot loader variables with fw_printenv and maps the bootpart and rootpart pair to
 * a slot name. GetBootSlot asks for bootpart first and then rootpart, and passes the first error
 * on unchanged.
 */
#include "internal/upgrade/bootSlot.hpp"

#include "vorrel/helpers/numbers.hpp"
#include "vorrel/helpers/strings.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

helpers::Result<std::int64_t> GetBootEnvValue(platform::CommandRunner& runner,
                                              std::chrono::milliseconds timeout,
                                              const std::string& name) {
  const platform::CommandResult r =
      runner.Run(platform::Command{.argv = {"fw_printenv", name}, .timeout = timeout});
  if (r.err) {
    return helpers::Fail(helpers::Wrapf(r.err, "getting current boot env {}", name));
  }
  // The output must split into exactly the asked name and one value. For example, "bootpart=1\n"
  // gives "bootpart" and "1\n", and the value trims to 1. "a=b=c" gives three parts and is
  // refused.
  const auto parts = helpers::Split(r.output, "=");
  if (parts.size() != 2 || parts[0] != name) {
    return helpers::Fail(
        helpers::Errorf("invalid {} response: {}", name, helpers::Quote(r.output)));
  }
  const auto value = helpers::Atoi(helpers::TrimSpace(parts[1]));
  if (!value) {
    return helpers::Fail(
        helpers::Wrapf(value.error(), "invalid {} value {}", parts[0], helpers::Quote(parts[1])));
  }
  return *value;
}

helpers::Result<std::string> GetBootSlot(platform::CommandRunner& runner,
                                         std::chrono::milliseconds timeout) {
  const auto boot = GetBootEnvValue(runner, timeout, "bootpart");
  if (!boot) {
    return helpers::Fail(boot.error());
  }
  const auto root = GetBootEnvValue(runner, timeout, "rootpart");
  if (!root) {
    return helpers::Fail(root.error());
  }
  // Only the pairs 1/5 and 2/6 name a slot. A mixed pair such as 1/6 is an error that shows both
  // numbers.
  if (*boot == 1 && *root == 5) {
    return std::string(kSlotA);
  }
  if (*boot == 2 && *root == 6) {
    return std::string(kSlotB);
  }
  return helpers::Fail(
      helpers::Errorf("mismatched or unexpect bootpart/rootpart {}/{}", *boot, *root));
}

}  // namespace upgrade
