/*
 * Each check looks at the error code its stream has kept, and both pass a failure to one helper
 * that writes the message and flushes it.
 */
#include "common/finish_streams.h"

#include "platform/platform.h"

namespace common {

namespace {

// "<program>: <what> error: <reason>" and a line feed, written out at once.
void report_stream_error(platform::TextOutput& errors, std::string_view program,
                         std::string_view what, int error) {
  platform::put_text(errors, program);
  platform::put_text(errors, ": ");
  platform::put_text(errors, what);
  platform::put_text(errors, " error: ");
  platform::put_text(errors, platform::error_text(error));
  platform::put_text(errors, "\n");
  platform::flush_output(errors);
}

}  // namespace

bool finish_input(const platform::TextInput& input, platform::TextOutput& output,
                  platform::TextOutput& errors, std::string_view program) {
  const int error = platform::read_error(input);
  if (error == 0) return true;
  // The result is not needed here: a failed write stays recorded in `output`, and a later
  // finish_output still reports it.
  platform::flush_output(output);
  report_stream_error(errors, program, "read", error);
  return false;
}

bool finish_output(platform::TextOutput& output, platform::TextOutput& errors,
                   std::string_view program) {
  // Flushing comes first, so that a failure in the last pending bytes counts too.
  if (platform::flush_output(output)) return true;
  report_stream_error(errors, program, "write", platform::write_error(output));
  return false;
}

}  // namespace common
