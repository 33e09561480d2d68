// The record of a zarix run for a test that drives one phase on its own: a plan, a pool and the
// record over them, with the options given (the key window derived already) and the key form
// taken from them. A store over memory of the test's own is split as the line store splits its
// block.
#pragma once

#include <cstdint>

#include "sort/plan/resource_plan.h"
#include "sort/plan/zarix_run.h"
#include "sort/state/messages.h"
#include "sort/state/option_state.h"
#include "sort/store/lines/line_rules.h"
#include "sort/store/lines/store.h"
#include "sort/store/pool/work_pool.h"

namespace testing_support {

struct RunRecord {
  explicit RunRecord(const sort::OptionState& options = {}, const sort::Console& console = {},
                     int threads = 1)
      : pool(threads), run(plan, pool, console) {
    run.options = options;
    run.keys = sort::key_form(options);
  }
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  sort::ResourcePlan plan;
  sort::WorkPool pool;
  sort::ZarixRun run;
};

// Takes `memory` (of `size` bytes, aligned for the table; it stays the caller's) as the block
// of `store`, split by the run's memory split for its keys, as set_up_line_store splits a block
// it claims.
inline void split_store(sort::LineStore& store, const sort::ZarixRun& run, char* memory,
                        std::int64_t size) {
  store.block.split(memory, size, sort::bytes_per_entry(run.options), run.keys);
}

}  // namespace testing_support
