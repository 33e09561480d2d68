/*
 * Turns a read error recorded in the input into a message and a false result; without one, both
 * output streams stay untouched.
 */
#include "common/finish_input.h"

#include "platform/platform.h"

namespace common {

bool finish_input(const platform::TextInput& input, platform::TextOutput& output,
                  platform::TextOutput& errors, std::string_view program) {
  if (input.error == 0) return true;
  platform::flush_output(output);
  platform::put_text(errors, program);
  platform::put_text(errors, ": read error: ");
  platform::put_text(errors, platform::error_text(input.error));
  platform::put_text(errors, "\n");
  // Flushed here so that the message does not stay pending.
  platform::flush_output(errors);
  return false;
}

}  // namespace common
