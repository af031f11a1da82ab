#include "internal/debug/dbg/logger.hpp"

namespace dbg {

std::string_view String(Severity s) {
  switch (s) {
    case Severity::Panic:
      return "panic";
    case Severity::Fatal:
      return "fatal";
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Info:
      return "info";
    case Severity::Debug:
      return "debug";
    case Severity::Trace:
      return "trace";
  }
  return "unknown";
}

}  // namespace dbg
