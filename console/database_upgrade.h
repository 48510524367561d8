#pragma once
// The console's upgrade of a database written by an older release: one
// version step at a time, from the version the file names to the current
// one. Each step's schema statements, its values and its new ProgVersion are
// written in one transaction, so a step that fails part-way leaves the file
// exactly as it was and the next start runs the whole step again.

#include <cstdint>
#include <functional>
#include <string>

#include "common/database/database.h"

namespace corvane::console {

// Runs every step whose "from" version equals the version left by the steps
// before it (exact, case-sensitive text) and returns the version reached.
// A version no step starts from is returned unchanged. A failing step
// throws DatabaseError; the steps before it stay done.
std::string UpgradeDatabase(Connection& connection, std::string version,
                            const std::function<void(int16_t milliseconds)>& pause);

}  // namespace corvane::console
