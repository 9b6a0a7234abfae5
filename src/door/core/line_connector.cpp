/*
 * Keeps one program-wide hook for connecting a caller's line, and answers false to requests made
 * before it is installed.
 */
#include "door/core/line_connector.h"

namespace door::core {
namespace {

LineConnector installed = nullptr;

}  // namespace

void installLineConnector(LineConnector connector) {
  // A later call replaces the earlier connector; null takes it out again.
  installed = connector;
}

bool connectCallerLine(int comIndex, std::string_view line, std::string_view source) {
  return installed != nullptr && installed(comIndex, line, source);
}

}  // namespace door::core
