// The record of one zarix run: what its phases share, handed to each as one reference. The
// options fill the option state and the key form; the line store reads the whole record; the
// order and the output take the pieces they need from it (the pool, the plan's parts); the
// console's flag decides the exit status.
#pragma once

#include "platform/text_stream.h"
#include "sort/plan/resource_plan.h"
#include "sort/state/messages.h"
#include "sort/state/option_state.h"
#include "sort/store/block/line_table.h"
#include "sort/store/pool/work_pool.h"

namespace sort {

struct ZarixRun {
  ZarixRun(const ResourcePlan& plan, WorkPool& pool, const Console& console)
      : console(console), pool(pool), plan(plan) {}
  ZarixRun(const ZarixRun&) = delete;
  ZarixRun& operator=(const ZarixRun&) = delete;

  OptionState options;  // filled by the argument parser, read by every later phase
  Console console;      // the run's streams, and whether a fatal error was reported
  // How each line's key is made and read: taken from the options once the key window is
  // derived (key_form in line_rules.h).
  KeyForm keys;
  WorkPool& pool;  // the threads of every phase that shares its work out
  const ResourcePlan& plan;
};

}  // namespace sort
