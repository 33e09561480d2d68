// zarix run in this process, the one way the tests do so: on an input the test makes, with the
// run's plan given as values (nothing of the environment is read), its output and messages
// kept in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_stream.h"
#include "sort/plan/resource_plan.h"
#include "sort/run/run.h"
#include "tests/memory_streams.h"

namespace testing_support {

// What a run wrote and how it ended.
struct Outcome {
  std::string output;
  std::string errors;
  int status = -1;
  bool operator==(const Outcome&) const = default;
};

// The plan of a run of `threads` threads with a budget of `budget` bytes, every other setting as
// ResourcePlan has it.
inline sort::ResourcePlan run_plan(int threads, std::int64_t budget = std::int64_t{64} << 20) {
  sort::ResourcePlan settings;
  settings.budget = budget;
  settings.threads = threads;
  return settings;
}

// zarix with `arguments` (those after the program's name) on `input`, planned by `settings`.
inline Outcome run_zarix_in_process(std::vector<std::string> arguments, platform::TextInput& input,
                                    const sort::ResourcePlan& settings) {
  Outcome outcome;
  platform::TextOutput output = output_to_text(outcome.output);
  platform::TextOutput errors = output_to_text(outcome.errors);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  outcome.status = sort::run_zarix(static_cast<int>(pointers.size()), pointers.data(), settings,
                                   input, output, errors);
  return outcome;
}

// The same on the bytes of `input`.
inline Outcome run_zarix_in_process(std::vector<std::string> arguments, std::string_view input,
                                    const sort::ResourcePlan& settings) {
  platform::TextInput text = input_from_text(input);
  return run_zarix_in_process(std::move(arguments), text, settings);
}

}  // namespace testing_support
