// SPDX-License-Identifier: MIT
// What every way of reading in a run of the pipeline shares: the format,
// the outputs, how a read goes on, and how a failure is said and counted.
#ifndef DAYCAT_RUN_H_
#define DAYCAT_RUN_H_

#include <string>

#include "daycat/format.h"
#include "daycat/output.h"
#include "daycat/pipeline.h"
#include "daycat/system.h"
#include "reader/input.h"
#include "reader/reader.h"
#include "reader/shown_name.h"
#include "reader/sources.h"
#include "reader/status.h"

namespace daycat {

// One run of the pipeline: what every part of it shares.
class Run {
 public:
  Run(const Pipeline& pipeline, Format& format, Output& out, Output& err)
      : pipeline_(pipeline), format_(format), out_(out), err_(err) {}

  const Pipeline& pipeline() const { return pipeline_; }
  Format& format() { return format_; }
  bool trouble() const { return trouble_; }
  // Nothing more can be shown: the output failed.
  bool cut_off() const { return out_.failed() || err_.failed(); }

  // "daycat: NAME: WHAT" on standard error, after everything shown before
  // it, so that the message stands where it happened.
  void Say(const std::string& name, const std::string& what) {
    format_.Flush();
    out_.Flush();
    err_.Flush();
    const std::string line =
        "daycat: " + day::ShownName(name) + ": " + what + "\n";
    err_.buffer().append(line.data(), line.data() + line.size());
    err_.Flush();
  }
  // An input that could not be read: said, and the run ends in trouble.
  void Fail(const std::string& name, const day::Status& status) {
    Say(name, status.message());
    trouble_ = true;
  }
  Output& out() { return out_; }
  Output& err() { return err_; }
  void Flush() {
    format_.Flush();
    out_.Flush();
    err_.Flush();
  }

  // How a read goes on: stopping once the output failed, flushing before a
  // pipe or terminal would make it wait.
  day::ReadOptions Options(const day::Reader& reader,
                           day::ReadOptions options) {
    options.stop = [this] { return cut_off() || StopRequested(); };
    if (!reader.input().is_regular()) options.idle = [this] { Flush(); };
    return options;
  }

  // Reads from where `reader` stands into the format, through the
  // selection.
  day::Status Read(day::Reader& reader, const day::ReadOptions& options) {
    return format_.Read(reader, pipeline_.selection, Options(reader, options));
  }

 private:
  const Pipeline& pipeline_;
  Format& format_;
  Output& out_;
  Output& err_;
  bool trouble_ = false;
};

// What the inputs stand for, in order (reader/sources.h).
using day::Source;

// Reads one opened input whole into the format.
// `host` is the input's (day::Source::host).
void ReadOne(Run& run, day::Reader& reader, const std::string& name,
             const std::string& host);

}  // namespace daycat

#endif  // DAYCAT_RUN_H_
