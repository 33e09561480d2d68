/*
 * Flushes the output and turns a failure into a message and a false result; on success the error
 * stream is left untouched.
 */
#include "common/finish_output.h"

#include "platform/platform.h"

namespace common {

bool finish_output(platform::TextOutput& output, platform::TextOutput& errors,
                   std::string_view program) {
  if (platform::flush_output(output)) return true;
  platform::put_text(errors, program);
  platform::put_text(errors, ": write error: ");
  platform::put_text(errors, platform::error_text(output.error));
  platform::put_text(errors, "\n");
  platform::flush_output(errors);
  return false;
}

}  // namespace common
