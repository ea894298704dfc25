// SPDX-License-Identifier: MIT
#include "sqlite/plan.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "format/time_rule.h"
#include "reader/selection.h"

namespace daysql {

namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// 2^63: every double at or past it lies beyond every whole number, every
// one below minus it before them all.
constexpr double kTwo63 = 9223372036854775808.0;

// The operation a constraint can be, or 0 for none.
int OpOf(Table table, const Constraint& c) {
  const TableInfo& info = InfoOf(table);
  if (c.column == info.time_column && info.time_column >= 0) {
    switch (c.compare) {
      case Constraint::kEq:
        return kTimeEq;
      case Constraint::kGt:
        return kTimeGt;
      case Constraint::kGe:
        return kTimeGe;
      case Constraint::kLt:
        return kTimeLt;
      case Constraint::kLe:
        return kTimeLe;
      default:
        return 0;
    }
  }
  // Damage a window [S, U) keeps has a record after it at S or later, or
  // one before it before U: those bounds are the window's.
  if (c.column == info.after_column && info.after_column >= 0) {
    switch (c.compare) {
      case Constraint::kEq:
      case Constraint::kGe:
        return kTimeGe;
      case Constraint::kGt:
        return kTimeGt;
      default:
        return 0;
    }
  }
  if (c.column == info.before_column && info.before_column >= 0) {
    switch (c.compare) {
      case Constraint::kEq:
      case Constraint::kLe:
        return kTimeLe;
      case Constraint::kLt:
        return kTimeLt;
      default:
        return 0;
    }
  }
  // Letters compared as bytes only: another collation is left to SQLite.
  if (c.column == info.kind_column && info.kind_column >= 0 &&
      c.compare == Constraint::kEq && c.binary) {
    return c.whole_list ? kKindIn : kKindEq;
  }
  if (c.column == info.host_column && info.host_column >= 0 &&
      c.compare == Constraint::kEq && c.binary) {
    return c.whole_list ? kHostIn : kHostEq;
  }
  return 0;
}

void Nothing(ScanPlan& plan) { plan.empty = true; }
void AtLeast(ScanPlan& plan, std::int64_t v) {
  plan.lowest = std::max(plan.lowest, v);
}
void AtMost(ScanPlan& plan, std::int64_t v) {
  plan.highest = std::min(plan.highest, v);
}

void BoundByWhole(ScanPlan& plan, int op, std::int64_t v) {
  switch (op) {
    case kTimeEq:
      AtLeast(plan, v);
      AtMost(plan, v);
      break;
    case kTimeGt:
      if (v == kMax) return Nothing(plan);  // nothing is later
      AtLeast(plan, v + 1);
      break;
    case kTimeGe:
      AtLeast(plan, v);
      break;
    case kTimeLt:
      if (v == kMin) return Nothing(plan);
      AtMost(plan, v - 1);
      break;
    case kTimeLe:
      AtMost(plan, v);
      break;
    default:
      break;
  }
}

// SQLite compares a whole number with a fraction exactly, so each bound is
// the nearest whole number on its side. Where a fraction lies beyond every
// whole number, it bounds nothing or leaves nothing.
void BoundByFraction(ScanPlan& plan, int op, double d) {
  if (std::isnan(d)) return Nothing(plan);
  const bool above_all = d >= kTwo63;
  const bool below_all = d < -kTwo63;
  switch (op) {
    case kTimeEq:
      if (above_all || below_all || d != std::floor(d)) return Nothing(plan);
      BoundByWhole(plan, kTimeEq, static_cast<std::int64_t>(d));
      break;
    case kTimeGt:
    case kTimeGe:
      if (above_all) return Nothing(plan);
      if (below_all) return;
      AtLeast(plan, op == kTimeGe
                        ? static_cast<std::int64_t>(std::ceil(d))
                        : static_cast<std::int64_t>(std::floor(d)) + 1);
      break;
    case kTimeLt:
      if (d <= -kTwo63) return Nothing(plan);
      if (above_all) return;
      AtMost(plan, static_cast<std::int64_t>(std::ceil(d)) - 1);
      break;
    case kTimeLe:
      if (below_all) return Nothing(plan);
      if (above_all) return;
      AtMost(plan, static_cast<std::int64_t>(std::floor(d)));
      break;
    default:
      break;
  }
}

std::uint32_t LettersOf(const Value& v) {
  if (v.type != Value::kText || v.bytes.size() != 1) return 0;
  const char letter = v.bytes[0];
  if (letter < 'A' || letter > 'Z') return 0;
  return day::Selection::LetterBit(letter);
}

// The hosts a host operand allows, false where it restricts nothing that
// can be known here: a number or a blob is left to SQLite's comparison.
bool HostsOf(const Value& v, std::vector<std::string>& hosts) {
  if (v.type == Value::kNull) return true;  // equal to nothing
  if (v.type != Value::kText) return false;
  hosts.push_back(v.bytes);
  return true;
}

void KeepHosts(ScanPlan& plan, std::vector<std::string> hosts) {
  std::sort(hosts.begin(), hosts.end());
  hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
  if (plan.hosts_given) {
    std::vector<std::string> both;
    std::set_intersection(plan.hosts.begin(), plan.hosts.end(), hosts.begin(),
                          hosts.end(), std::back_inserter(both));
    hosts = std::move(both);
  }
  plan.hosts = std::move(hosts);
  plan.hosts_given = true;
}

}  // namespace

bool ScanPlan::KeepsHost(const std::string& host) const {
  return !hosts_given || std::binary_search(hosts.begin(), hosts.end(), host);
}

IndexPlan PlanIndex(Table table, const std::vector<Constraint>& constraints) {
  const int source_column = InfoOf(table).source_column;
  IndexPlan plan;
  plan.argument.assign(constraints.size(), 0);
  bool source_unusable = false;
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint& c = constraints[i];
    if (c.column != source_column || c.compare != Constraint::kEq) continue;
    if (c.usable) {
      plan.source = static_cast<int>(i);
    } else {
      source_unusable = true;
    }
  }
  if (plan.source < 0) {
    if (source_unusable) {
      plan.usable = false;  // another plan gives it
      return plan;
    }
    // One side of an OR is planned with that side's constraints alone, the
    // source not among them: a plan SQLite will not choose while another
    // has the source. A query with no source at all gets only this one,
    // and xFilter says what is missing.
    plan.idx_num = kNoSource;
    plan.idx_str = "no source";
    plan.rows = 1e100;
    return plan;
  }
  int argument = 1;
  plan.argument[static_cast<std::size_t>(plan.source)] = argument++;
  int ops = 0;
  int shift = 0;
  plan.idx_str = "source";
  double rows = 1e6;
  for (std::size_t i = 0; i < constraints.size() && shift < kOpBits * kMaxOps;
       ++i) {
    const Constraint& c = constraints[i];
    if (!c.usable || static_cast<int>(i) == plan.source) continue;
    const int op = OpOf(table, c);
    if (op == 0) continue;
    if (op == kTimeEq) {
      rows /= 1000;
    } else if (op == kKindEq || op == kKindIn || op == kHostEq ||
               op == kHostIn) {
      rows /= 5;
    } else {
      rows /= 4;
    }
    if (op == kKindIn || op == kHostIn)
      plan.whole_lists.push_back(static_cast<int>(i));
    plan.argument[i] = argument++;
    ops |= op << shift;
    shift += kOpBits;
    static constexpr const char* kNames[] = {
        "",   "=",      ">",        ">=",     "<",
        "<=", " kind=", " kind IN", " host=", " host IN"};
    if (op >= kTimeEq && op <= kTimeLe) {
      const TableInfo& info = InfoOf(table);
      plan.idx_str += c.column == info.after_column    ? " time_after_ms"
                      : c.column == info.before_column ? " time_before_ms"
                                                       : " time_ms";
    }
    plan.idx_str += kNames[op];
  }
  plan.idx_num = ops;
  plan.rows = rows < 1 ? 1 : rows;
  return plan;
}

ScanPlan PlanScan(int idx_num, const std::vector<Value>& operands) {
  ScanPlan plan;
  int ops = idx_num & ((1 << (kOpBits * kMaxOps)) - 1);
  for (const Value& value : operands) {
    const int op = ops & ((1 << kOpBits) - 1);
    ops >>= kOpBits;
    if (op == kKindEq || op == kKindIn) {
      // A mark whose kind is none of these letters cannot match.
      std::uint32_t letters = 0;
      if (op == kKindIn) {
        for (const Value& v : value.list) letters |= LettersOf(v);
      } else {
        letters = LettersOf(value);
      }
      plan.kinds = plan.kinds_given ? plan.kinds & letters : letters;
      plan.kinds_given = true;
      continue;
    }
    if (op == kHostEq || op == kHostIn) {
      std::vector<std::string> hosts;
      bool known = true;
      if (op == kHostIn) {
        for (const Value& v : value.list) known = known && HostsOf(v, hosts);
      } else {
        known = HostsOf(value, hosts);
      }
      if (known) KeepHosts(plan, std::move(hosts));
      continue;
    }
    // Text and blobs are left to SQLite's own comparison, which may turn
    // the text into a number; a comparison with NULL is never true.
    switch (value.type) {
      case Value::kNull:
        Nothing(plan);
        break;
      case Value::kInteger:
        BoundByWhole(plan, op, value.integer);
        break;
      case Value::kReal:
        BoundByFraction(plan, op, value.real);
        break;
      default:
        continue;
    }
    plan.bounded = true;
  }
  if (plan.hosts_given && plan.hosts.empty()) plan.empty = true;
  if (plan.bounded) {
    // A time bound leaves out records without a time, as the comparison
    // with NULL does. The no-time value is below every bound.
    if (plan.lowest == kMin) plan.lowest = day::kNoTime + 1;
    if (plan.lowest > plan.highest) plan.empty = true;
  }
  return plan;
}

bool SourcePath(const Value& value, std::string& path, std::string& why) {
  switch (value.type) {
    case Value::kNull:
      why = "NULL";
      return false;
    case Value::kInteger:
    case Value::kReal:
      why = "a number";
      return false;
    default:
      break;
  }
  // The file system would read such a path only up to the NUL.
  if (value.bytes.find('\0') != std::string::npos) {
    why = value.type == Value::kBlob ? "a blob with a NUL byte"
                                     : "text with a NUL byte";
    return false;
  }
  path = value.bytes;
  return true;
}

}  // namespace daysql
