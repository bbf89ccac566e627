// What the program does once at start, before any other thread runs: read
// the locale settings, then the environment file beside the program, then
// run the steps that build on them (the locale pictures).
#pragma once

#include <string>

namespace songloft::values {

// Reads the settings from DefaultProfilePath() and applies the environment
// file found from `program_path` (see EnvironmentFilePath), then runs the
// registered start-up steps in the order they were added.
void StartUpValues(const std::string& program_path);

// A step that builds on the locale and name tables, run at the end of
// StartUpValues (and at once, when StartUpValues has already run).
using StartUpStep = void (*)();
void AddStartUpStep(StartUpStep step);

}  // namespace songloft::values
