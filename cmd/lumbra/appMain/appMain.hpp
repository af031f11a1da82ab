// The application builder: builds every object in the fixed order, initialises them, logs
// the start-up banner, starts the threads, runs the 10 ms main loop until the runtime
// interface ends it, and tears everything down in the fixed close order.
//
// The calling thread becomes the UI thread; the main loop runs on a thread of its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cmd/lumbra/appMain/components.hpp"
#include "cmd/lumbra/appMain/contracts.hpp"
#include "internal/debug/dbg/logger.hpp"
#include "internal/platform/clock.hpp"
#include "internal/platform/uiExecutor.hpp"

namespace appMain {

struct Options {
  std::string version;
  std::string commit;
  dbg::Logger& logger;
  RuntimeInterfacer& runtime;
  Factory& factory;
  platform::UiExecutor& executor;
  platform::Clock& clock = platform::DefaultClock();
  // Where the teardown's error line goes (standard output, not the logger).
  std::function<void(std::string_view line)> printLine = nullptr;
};

// Returns after the teardown. A watchdog that cannot be set up ends the process (FATAL).
void AppMain(Options options);

}  // namespace appMain
