// zarix run in this process, on an input the test makes, with its budget and threads given as
// values: nothing of the environment is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "sort/run/run.h"

namespace testing_support {

// What a run wrote and how it ended.
struct Outcome {
  std::string output;
  std::string errors;
  int status = -1;
};

inline Outcome run_zarix_in_process(std::vector<std::string> arguments, platform::TextInput& input,
                                    int threads, std::int64_t budget = std::int64_t{64} << 20) {
  Outcome outcome;
  platform::TextOutput output = platform::output_to_text(outcome.output);
  platform::TextOutput errors = platform::output_to_text(outcome.errors);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  sort::ResourcePlan settings;
  settings.budget = budget;
  settings.threads = threads;
  outcome.status = sort::run_zarix(static_cast<int>(pointers.size()), pointers.data(), settings,
                                   input, output, errors);
  return outcome;
}

}  // namespace testing_support
