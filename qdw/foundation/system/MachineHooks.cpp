/*
 * Keeps the single hook record, built on the first call of Hooks(), and wraps three of its slots
 * with a test for null before the call.
 */
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

double ScreenFactor = 1.0;

MachineHooks& Hooks() {
  static MachineHooks hooks;
  return hooks;
}

void ReportWindowCaption(const std::string& text) {
  if (Hooks().ReportWindowCaption) Hooks().ReportWindowCaption(text);
}

void ReportWindowProgressMain(int percent) {
  if (Hooks().ReportWindowProgressMain) Hooks().ReportWindowProgressMain(percent);
}

void ProcessWindowMessages() {
  if (Hooks().ProcessWindowMessages) Hooks().ProcessWindowMessages();
}

}  // namespace qdw
