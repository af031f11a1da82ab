// The user's answers, the installs on the worker, the installer's progress and the end of
// an archive's handling.
#include <utility>

#include "internal/upgrade/upgrade.hpp"
#include "vorrel/helpers/text.hpp"

namespace upgrade {

namespace {

using UState = tpupgrade::UpgradeState;

}  // namespace

// Takes the user's reply to an offer only for the current offer, only while the state is Handling,
// and only once. answered_ is set before anything else, so a later reply, even a refusal, is
// dropped. A refusal completes without a reboot, which removes the archive.
void Upgrade::handle(const Answered& a) {
  if (a.offer != offer_ || state_.load() != State::Handling || answered_) {
    return;  // an answer about an earlier archive, or a second one
  }
  answered_ = true;
  if (!a.install) {
    complete(false);
    return;
  }
  // The path and offer number are captured by value, so the job on the worker carries its own
  // copies. Its result comes back as an Installed event tagged with that offer, which lets
  // handle(Installed) drop results for an offer that has since been replaced.
  const std::string path = candidate_.filename;
  const std::uint64_t offer = a.offer;
  upgradeFileHandler* files = files_.get();
  if (candidate_.upgradeInfo.upgradeType == kApplication) {
    logger_.Info("Installing software upgrade", helpers::Quote(path));
    runJob([files, path, offer]() -> Event { return Installed{offer, files->StartInstall(path)}; });
  } else {
    logger_.Info("Installing bootloader update", candidate_);
    runJob([files, path, offer]() -> Event {
      return Installed{offer, files->InstallBootloader(path)};
    });
  }
}

// For an application, success only starts the installer's progress. The switch to Installed
// happens later in progressStep when a Successful record arrives. For the boot loader, success
// moves straight to Installed and shows the final screen with the completion callback. A failure
// in either case leaves the state at Handling.
void Upgrade::handle(const Installed& i) {
  if (i.offer != offer_ || state_.load() != State::Handling) {
    return;
  }
  const UpgradeInfo& info = candidate_.upgradeInfo;
  if (info.upgradeType == kApplication) {
    if (i.err) {
      logger_.Error(i.err);
      show({info.upgradeType, UState::InitialiseFail, 0, "Init Command Failed"});
      return;  // state 1 stays: the archive stays and nothing more is offered
    }
    show({info.upgradeType, UState::Initialising, 0, "to " + info.version});
    progress_->Start();
    return;
  }
  if (i.err) {
    logger_.Error("bootloader install failed with", i.err);
    show({info.upgradeType, UState::InitialiseFail, 0, "Bootloader install failed"});
    return;
  }
  // The state must be Installed before the screen can be acknowledged, because
  // handle(Acknowledged) accepts an acknowledgement only in that state.
  state_ = State::Installed;
  show({info.upgradeType, UState::Successful, 0, "Bootloader updated to\nversion " + info.version},
       completion());
}

// The acknowledgement reboots the device. acknowledged_ makes a second acknowledgement of the same
// offer do nothing, so complete(true) runs at most once per offer.
void Upgrade::handle(const Acknowledged& a) {
  if (a.offer != offer_ || state_.load() != State::Installed || acknowledged_) {
    return;
  }
  acknowledged_ = true;
  logger_.Info("Installation done");
  complete(true);
}

// Each call reads at most one record, and only while the progress is running. The record's type is
// overwritten with the candidate's. A Successful record moves the state to Installed and carries
// the completion callback, so acknowledging it reboots. A Done record completes without a reboot.
void Upgrade::progressStep() {
  if (!progress_->IsRunning()) {
    return;
  }
  std::optional<tpupgrade::UpgradeProgress> record = progress_->Update();
  if (!record) {
    return;
  }
  const UpgradeInfo& info = candidate_.upgradeInfo;
  record->UpgradeType = info.upgradeType;
  // The state is read before the record is moved into show, because the record is moved-from
  // afterwards.
  const UState reported = record->State;
  if (reported == UState::Successful) {
    logger_.Info("Successfully updated software to", helpers::Quote(info.version));
    record->Information = "version " + info.version;
    state_ = State::Installed;
    show(std::move(*record), completion());
  } else {
    show(std::move(*record));
  }
  if (reported == UState::Done) {
    logger_.Info("Installation done");
    complete(false);
  }
}

void Upgrade::show(tpupgrade::UpgradeProgress record, std::function<void()> done) {
  display_.UpdateUpgradeProgress(record, std::move(done));
}

// The callback captures the mailbox and the offer number current at this moment. An
// acknowledgement from the screen of an older offer is therefore dropped by handle(Acknowledged)
// once offer_ has moved on.
std::function<void()> Upgrade::completion() {
  return [mailbox = mailbox_, offer = offer_] { mailbox->Post(Acknowledged{offer}); };
}

// Without a reboot, only Handling goes back to Watching, so an Installed state is kept. The
// progress is stopped in both cases. The archive is then removed with "rm -f" unless keepArchive
// is set, and a failed removal is only traced.
void Upgrade::complete(bool reboot, bool keepArchive) {
  if (reboot) {
    app_.Reboot();
  } else if (state_.load() == State::Handling) {
    state_ = State::Watching;
  }
  progress_->Stop();
  if (keepArchive) {
    return;
  }
  const std::string& path = candidate_.filename;
  logger_.Trace("Removing", helpers::Quote(path));
  const platform::CommandResult r =
      runner_.Run(platform::Command{.argv = {"rm", "-f", path}, .timeout = commandTimeout_});
  if (r.err) {
    logger_.Trace("Failed to remove", helpers::Quote(path));
  }
}

}  // namespace upgrade
