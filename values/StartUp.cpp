// The value layer's start-up.
#include "values/StartUp.h"

#include <vector>

#include "values/Environment.h"
#include "values/Locale.h"

namespace songloft::values {
namespace {

// Loads the locale, then the environment file, then runs the registered steps; the shared state
// keeps the steps and whether start-up has begun running them.
struct StartUpState {
  std::vector<StartUpStep> steps;
  bool done = false;
};

// Created on first use, so steps can be added even during static initialisation.
StartUpState& State() {
  static StartUpState state;
  return state;
}

}  // namespace

void StartUpValues(const std::string& program_path) {
  SetCurrentLocale(ReadLocaleSettings(DefaultProfilePath()));
  ApplyEnvironmentFile(EnvironmentFilePath(program_path));
  StartUpState& state = State();
  state.done = true;
  for (StartUpStep step : state.steps) step();
}

void AddStartUpStep(StartUpStep step) {
  if (step == nullptr) return;
  StartUpState& state = State();
  state.steps.push_back(step);
  if (state.done) step();
}

}  // namespace songloft::values
