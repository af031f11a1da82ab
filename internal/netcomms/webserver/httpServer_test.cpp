// The HTTP machinery of one serving run, on its own: how serving ends.
#include "internal/netcomms/webserver/httpServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "internal/testsupport/testsupport.hpp"

namespace webserver {
namespace {

using namespace std::chrono_literals;

// A Shutdown that comes at any moment of Serve ends it: here the one made while Serve is
// between binding and accepting (the listening call runs right there).
TEST(HttpServer, OneShutdownEndsServingEvenBeforeAccepting) {
  HttpServer server{Limits{}};
  std::promise<helpers::Error> served;
  std::thread serving(
      [&] { served.set_value(server.Serve("127.0.0.1", 0, [&](int) { server.Shutdown(); })); });
  std::future<helpers::Error> result = served.get_future();
  const bool ended = result.wait_for(5s) == std::future_status::ready;
  if (!ended) {
    server.Shutdown();  // only so that the thread ends
  }
  serving.join();
  EXPECT_TRUE(ended) << "still serving after the Shutdown";
  EXPECT_FALSE(result.get());
}

}  // namespace
}  // namespace webserver
