// SPDX-License-Identifier: MIT
#include "daycat/follow.h"

#include <memory>
#include <string>
#include <vector>

#include "daycat/change_watcher.h"
#include "daycat/follower.h"
#include "daycat/system.h"

namespace daycat {

namespace {

using day::Reader;
using day::Status;

}  // namespace

void Follow(Run& run) {
  const std::vector<std::string>& inputs = run.pipeline().inputs;
  if (inputs.size() == 1 && inputs[0] == "-") {
    Reader reader;
    const Status status = reader.Open(inputs[0]);
    if (status.ok()) {
      ReadOne(run, reader, inputs[0], std::string());
    } else {
      run.Fail(inputs[0], status);
    }
    return;
  }
  CatchStopSignals();
  std::string shown;
  std::vector<std::unique_ptr<Follower>> followers;
  for (const std::string& input : inputs) {
    if (run.cut_off() || StopRequested()) break;
    auto follower = std::make_unique<Follower>(run, input, shown);
    // A file named and missing is said; among several it is watched for,
    // and read from its start once it comes, as the others are followed.
    if (follower->Begin() || inputs.size() > 1) {
      followers.push_back(std::move(follower));
    }
  }
  run.Flush();
  // One input waits until it changes. With several, the first waits a
  // little while and the others are only looked at, so that a change to
  // any of them is seen within that while.
  const bool one = followers.size() == 1;
  while (!followers.empty() && !run.cut_off()) {
    bool stop = false;
    for (std::size_t i = 0; i < followers.size() && !stop; ++i) {
      const int most = one ? -1 : i == 0 ? ChangeWatcher::kPollMilliseconds : 0;
      stop = !followers[i]->WaitAndCheck(most);
    }
    run.Flush();
    if (stop) break;
  }
  run.Flush();
}

}  // namespace daycat
