#include "dirclean/run.h"

#include "common/finish_streams.h"
#include "dirclean/arguments.h"
#include "dirclean/listing_filter.h"
#include "dirclean/options.h"
#include "platform/platform.h"
#include "platform/stream_buffers.h"

namespace dirclean {

int run_quilmard(int count, const char* const* arguments, platform::TextInput& input,
                 platform::TextOutput& output, platform::TextOutput& errors) {
  Options options;
  Console console{&output, &errors};

  parse_arguments(options, console, count, arguments);
  // After a failed write the rest of the output is dropped, but the input is still read to
  // its end, so that a writer feeding this program through a pipe is never cut off.
  if (options.stop_run == 0) filter_listing(options, input, output);

  // A read error ends the filter pass as the end of the input does; the lines before it stand.
  const bool input_read =
      options.stop_run != 0 || common::finish_input(input, output, errors, "quilmard");
  if (!common::finish_output(output, errors, "quilmard")) return kFailed;
  return console.option_rejected || !input_read ? kFailed : kFiltered;
}

int quilmard_main(int argc, char** argv) {
  platform::prepare_standard_streams();
  const platform::StreamBuffers buffers = platform::standard_stream_buffers();
  platform::TextInput input = platform::input_from_stream(platform::kInputStream, buffers.input);
  platform::TextOutput output = platform::output_to_stream(platform::kOutputStream, buffers.output);
  platform::TextOutput errors = platform::output_to_stream(platform::kErrorStream, 4096);
  return run_quilmard(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0), input, output, errors);
}

}  // namespace dirclean
