/*
 * Keeps one process-wide flag that starting sets; both arguments are ignored.
 */
#include "Shell/InstallAttribution.h"

namespace {

bool started = false;

} // namespace

void InstallAttribution_Start(const std::string&, const char*) { started = true; }

bool InstallAttribution_IsStarted() { return started; }
