// SPDX-License-Identifier: MIT
// The SQLite extension's planning: which constraints a scan takes, how
// idxNum carries them to xFilter, and the time window and kinds each
// operand leaves, at the edges of the whole numbers and beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "format/time_rule.h"
#include "reader/selection.h"
#include "sqlite/plan.h"

namespace {

using daysql::Constraint;
using daysql::IndexPlan;
using daysql::ScanPlan;
using daysql::Table;
using daysql::Value;

// Besides being an edge operand, kMin is the lowest value of a plan with no time bound, where
// records without a time are still in. Once a time bound is taken, the lowest becomes kLowest
// instead.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// The lowest bound a time bound leaves: records without a time are out.
constexpr std::int64_t kLowest = day::kNoTime + 1;

Value Whole(std::int64_t v) {
  Value value;
  value.type = Value::kInteger;
  value.integer = v;
  return value;
}
Value Fraction(double d) {
  Value value;
  value.type = Value::kReal;
  value.real = d;
  return value;
}
// The type can be set to kBlob with the same bytes, so a case can show that the type alone changes
// the outcome.
Value Text(const std::string& s, Value::Type type = Value::kText) {
  Value value;
  value.type = type;
  value.bytes = s;
  return value;
}
// A default Value stands for SQL NULL. The IN operands below also start as one and only have their
// list filled.
Value Null() { return Value(); }

// Packs operations as idxNum does: the first sits in the lowest bits and each later one kOpBits
// higher, so {a, b} gives a | b << kOpBits. The order matters, because the operation at each place
// is paired with the operand at the same place. An empty list gives 0.
int Ops(const std::vector<int>& ops) {
  int idx_num = 0;
  int shift = 0;
  for (const int op : ops) {
    idx_num |= op << shift;
    shift += daysql::kOpBits;
  }
  return idx_num;
}

struct BoundCase {
  const char* name;
  std::vector<int> ops;
  std::vector<Value> operands;
  // When this is true the two limits below are not compared, so such rows simply write 0, 0.
  bool empty;
  // True once a time operand has been used, even if the window it leaves is empty or takes in
  // every stored time. Text and blob operands leave it false.
  bool bounded;
  std::int64_t lowest;
  std::int64_t highest;
};

TEST(PlanScan, TimeBoundsAtTheirEdges) {
  using namespace daysql;
  // 2^63 is one more than INT64_MAX and can be held exactly as a double, while INT64_MAX can't. A
  // bound at this value must be settled before converting it to a whole number, as the conversion
  // would be out of range.
  const double two63 = 9223372036854775808.0;
  const double nan = std::nan("");
  // Stored times are whole, so a fraction moves to the nearest whole number inside the bound: >
  // 1.5 starts at 2 and < 1.5 ends at 1. Below zero this must be true rounding down or up: < -0.5
  // ends at -1, where cutting off the fraction would let 0 in. A strict bound on a whole number
  // steps by one, so > 5 and < 6 leaves 6 to 5, which is empty. Stepping past INT64_MAX must give
  // an empty plan, not wrap round.
  const BoundCase cases[] = {
      {"> INT64_MAX", {kTimeGt}, {Whole(kMax)}, true, true, 0, 0},
      {">= INT64_MAX", {kTimeGe}, {Whole(kMax)}, false, true, kMax, kMax},
      {">= INT64_MIN", {kTimeGe}, {Whole(kMin)}, false, true, kLowest, kMax},
      {"> INT64_MIN", {kTimeGt}, {Whole(kMin)}, false, true, kLowest, kMax},
      {"< INT64_MIN", {kTimeLt}, {Whole(kMin)}, true, true, 0, 0},
      {"<= INT64_MIN: only no time",
       {kTimeLe},
       {Whole(kMin)},
       true,
       true,
       0,
       0},
      {"<= INT64_MAX", {kTimeLe}, {Whole(kMax)}, false, true, kLowest, kMax},
      {"= 7", {kTimeEq}, {Whole(7)}, false, true, 7, 7},
      {"> 1.5", {kTimeGt}, {Fraction(1.5)}, false, true, 2, kMax},
      {">= 1.5", {kTimeGe}, {Fraction(1.5)}, false, true, 2, kMax},
      {"< 1.5", {kTimeLt}, {Fraction(1.5)}, false, true, kLowest, 1},
      {"<= 1.5", {kTimeLe}, {Fraction(1.5)}, false, true, kLowest, 1},
      {"= 1.5", {kTimeEq}, {Fraction(1.5)}, true, true, 0, 0},
      {"> -0.5", {kTimeGt}, {Fraction(-0.5)}, false, true, 0, kMax},
      {">= -0.5", {kTimeGe}, {Fraction(-0.5)}, false, true, 0, kMax},
      {"< -0.5", {kTimeLt}, {Fraction(-0.5)}, false, true, kLowest, -1},
      {"<= -0.5", {kTimeLe}, {Fraction(-0.5)}, false, true, kLowest, -1},
      {"= -0.0", {kTimeEq}, {Fraction(-0.0)}, false, true, 0, 0},
      {"= 2.0", {kTimeEq}, {Fraction(2.0)}, false, true, 2, 2},
      {"> 2.0", {kTimeGt}, {Fraction(2.0)}, false, true, 3, kMax},
      {"< 2.0", {kTimeLt}, {Fraction(2.0)}, false, true, kLowest, 1},
      {"> NaN", {kTimeGt}, {Fraction(nan)}, true, true, 0, 0},
      {"> 1e300", {kTimeGt}, {Fraction(1e300)}, true, true, 0, 0},
      {"< 1e300", {kTimeLt}, {Fraction(1e300)}, false, true, kLowest, kMax},
      {"> -1e300", {kTimeGt}, {Fraction(-1e300)}, false, true, kLowest, kMax},
      {"< -1e300", {kTimeLt}, {Fraction(-1e300)}, true, true, 0, 0},
      {">= 2^63", {kTimeGe}, {Fraction(two63)}, true, true, 0, 0},
      {"<= 2^63", {kTimeLe}, {Fraction(two63)}, false, true, kLowest, kMax},
      {"< -2^63", {kTimeLt}, {Fraction(-two63)}, true, true, 0, 0},
      {">= -2^63", {kTimeGe}, {Fraction(-two63)}, false, true, kLowest, kMax},
      {"= -2^63 is no time", {kTimeEq}, {Fraction(-two63)}, true, true, 0, 0},
      {"> NULL", {kTimeGt}, {Null()}, true, true, 0, 0},
      {"= NULL", {kTimeEq}, {Null()}, true, true, 0, 0},
      {"> text: SQLite's", {kTimeGt}, {Text("5")}, false, false, kMin, kMax},
      {"< blob: SQLite's",
       {kTimeLt},
       {Text("5", Value::kBlob)},
       false,
       false,
       kMin,
       kMax},
      {"equal bounds",
       {kTimeGe, kTimeLe},
       {Whole(5), Whole(5)},
       false,
       true,
       5,
       5},
      {"> 5 and < 6",
       {kTimeGt, kTimeLt},
       {Whole(5), Whole(6)},
       true,
       true,
       0,
       0},
      {"contradictory",
       {kTimeGe, kTimeLe},
       {Whole(10), Whole(3)},
       true,
       true,
       0,
       0},
      {"= inside a range",
       {kTimeGt, kTimeEq, kTimeLe},
       {Whole(3), Whole(7), Whole(9)},
       false,
       true,
       7,
       7},
      {"text beside a number",
       {kTimeGe, kTimeLt},
       {Text("x"), Whole(9)},
       false,
       true,
       kLowest,
       8},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int idx_num = Ops(c.ops);
    // Several bounds narrow one window: > 3, = 7 and <= 9 leave 7 to 7. An operand that is text is
    // passed over without spoiling the number beside it, so >= 'x' with < 9 still ends at 8.
    const ScanPlan plan = daysql::PlanScan(idx_num, c.operands);
    EXPECT_EQ(plan.empty, c.empty);
    EXPECT_EQ(plan.bounded, c.bounded);
    // Time operations alone must not make the plan filter by kind.
    EXPECT_FALSE(plan.kinds_given);
    if (!c.empty) {
      EXPECT_EQ(plan.lowest, c.lowest);
      EXPECT_EQ(plan.highest, c.highest);
    }
  }
}

TEST(PlanScan, KindsKeptAreTheLettersEveryKindConstraintAllows) {
  using namespace daysql;
  // Kinds are kept as a set of bits, one for each letter, so a list is the OR of its letters' bits
  // and several constraints are ANDed together.
  auto bit = [](char c) { return day::Selection::LetterBit(c); };
  Value in;
  // Only B and X can match a kind. The longer text, the number, NULL and the empty text add no
  // bit, and they don't spoil the rest of the list.
  in.list = {Text("B"), Text("X"), Text("nope"), Whole(7), Null(), Text("")};
  Value a_b;
  a_b.list = {Text("A"), Text("B")};
  struct Case {
    const char* name;
    std::vector<int> ops;
    std::vector<Value> operands;
    std::uint32_t kinds;
  } const cases[] = {
      {"= A", {kKindEq}, {Text("A")}, bit('A')},
      {"IN (B, X, nope, 7, NULL, '')", {kKindIn}, {in}, bit('B') | bit('X')},
      {"= a", {kKindEq}, {Text("a")}, 0},
      {"= AB", {kKindEq}, {Text("AB")}, 0},
      {"= blob A", {kKindEq}, {Text("A", Value::kBlob)}, 0},
      {"= A and = B", {kKindEq, kKindEq}, {Text("A"), Text("B")}, 0},
      {"IN (A, B) and = B", {kKindIn, kKindEq}, {a_b, Text("B")}, bit('B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int idx_num = Ops(c.ops);
    // IN (A, B) together with = B keeps the one bit both allow, B. For = A and = B no bit is left,
    // so kinds is 0.
    const ScanPlan plan = PlanScan(idx_num, c.operands);
    // kinds_given tells a mask of 0 that allows no kind from a plan with no kind constraint at
    // all.
    EXPECT_TRUE(plan.kinds_given);
    EXPECT_EQ(plan.kinds, c.kinds);
    EXPECT_FALSE(plan.bounded);
    // Even with no kind left the plan isn't marked empty. Hosts differ: two host names that
    // exclude each other do set empty.
    EXPECT_FALSE(plan.empty);
  }
}

TEST(PlanScan, HostsKeptAreTheNamesEveryHostConstraintAllows) {
  using namespace daysql;
  using Hosts = std::vector<std::string>;
  auto list = [](std::vector<Value> values) {
    Value in;
    in.list = std::move(values);
    return in;
  };
  struct Case {
    const char* name;
    std::vector<int> ops;
    std::vector<Value> operands;
    // False when no host constraint could be used, in which case every host is kept. True with an
    // empty list means that no host can match.
    bool given;
    Hosts hosts;
    bool empty;
  } const cases[] = {
      {"= h1", {kHostEq}, {Text("h1")}, true, {"h1"}, false},
      {"= ''", {kHostEq}, {Text("")}, true, {""}, false},
      {"IN (h2, h1, h2, NULL)",
       {kHostIn},
       {list({Text("h2"), Text("h1"), Text("h2"), Null()})},
       true,
       {"h1", "h2"},
       false},
      {"= NULL", {kHostEq}, {Null()}, true, {}, true},
      {"= h1 and = h2",
       {kHostEq, kHostEq},
       {Text("h1"), Text("h2")},
       true,
       {},
       true},
      {"IN (h1, h2) and = h2",
       {kHostIn, kHostEq},
       {list({Text("h1"), Text("h2")}), Text("h2")},
       true,
       {"h2"},
       false},
      // What SQLite compares by its own rules stays SQLite's to decide.
      {"= 7", {kHostEq}, {Whole(7)}, false, {}, false},
      {"= blob h1", {kHostEq}, {Text("h1", Value::kBlob)}, false, {}, false},
      {"IN (h1, 7)",
       {kHostIn},
       {list({Text("h1"), Whole(7)})},
       false,
       {},
       false},
      {"= 7 and = h1",
       {kHostEq, kHostEq},
       {Whole(7), Text("h1")},
       true,
       {"h1"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names come back sorted and without repeats, so IN (h2, h1, h2, NULL) gives h1, h2. A
    // number in a list makes the whole list unusable, not just that item: keeping only h1 from IN
    // (h1, 7) could drop rows that SQLite would match to 7. A separate usable constraint still
    // counts, so = 7 and = h1 keeps h1.
    const ScanPlan plan = PlanScan(Ops(c.ops), c.operands);
    EXPECT_EQ(plan.hosts_given, c.given);
    EXPECT_EQ(plan.hosts, c.hosts);
    EXPECT_EQ(plan.empty, c.empty);
    EXPECT_FALSE(plan.kinds_given);
    EXPECT_FALSE(plan.bounded);
    // The empty name is a host like others and is kept only when listed or when no hosts are
    // given. No case lists h3, so it is kept only in the latter.
    for (const std::string& host : Hosts{"h1", "h2", "", "h3"}) {
      const bool kept = !c.given || std::find(c.hosts.begin(), c.hosts.end(),
                                              host) != c.hosts.end();
      EXPECT_EQ(plan.KeepsHost(host), kept) << host;
    }
  }
}

// Leaves binary and whole_list at their defaults; tests that need a different collation or a whole
// IN list set them afterwards.
Constraint On(int column, Constraint::Compare compare, bool usable = true) {
  Constraint c;
  c.column = column;
  c.compare = compare;
  c.usable = usable;
  return c;
}

TEST(PlanIndex, TakesTheSourceAndTheConstraintsItCanUse) {
  using namespace daysql;
  Constraint in = On(marks::kKind, Constraint::kEq);
  // An IN list arrives as an equality. This flag makes it one operation over the whole list,
  // kKindIn, rather than kKindEq.
  in.whole_list = true;
  Constraint nocase = On(marks::kKind, Constraint::kEq);
  // A comparison that isn't binary can match more than the exact bytes, so filtering on it here
  // could lose rows SQLite wants.
  nocase.binary = false;
  Constraint hosts = On(marks::kHost, Constraint::kEq);
  hosts.whole_list = true;
  Constraint host_nocase = On(marks::kHost, Constraint::kEq);
  host_nocase.binary = false;
  const std::vector<Constraint> constraints = {
      On(marks::kTimeMs, Constraint::kGe),
      On(marks::kOffset, Constraint::kGt),  // not used
      On(marks::kSource, Constraint::kEq),
      in,
      On(marks::kTimeMs, Constraint::kLt, false),  // not usable
      nocase,                                      // left to SQLite
      On(marks::kTimeMs, Constraint::kOther),      // not used
      On(marks::kTimeMs, Constraint::kLe),
      hosts,
      host_nocase,                        // left to SQLite
      On(marks::kHost, Constraint::kGt),  // not used
      On(marks::kHost, Constraint::kEq),
  };
  // The constraints count from 0 in the order above, and argument has one entry for each of them,
  // used or not.
  const IndexPlan plan = PlanIndex(Table::kMarks, constraints);
  ASSERT_TRUE(plan.usable);
  // The source is the third constraint, at position 2.
  EXPECT_EQ(plan.source, 2);
  // An entry of 0 means the operand isn't passed. The source takes 1 wherever it stands, and the
  // others are numbered from 2 in constraint order: time >= gets 2, the kind list 3, time <= 4,
  // the host list 5 and host = 6.
  EXPECT_EQ(plan.argument,
            (std::vector<int>{2, 0, 1, 3, 0, 0, 0, 4, 5, 0, 0, 6}));
  // These are positions among the constraints, not argument numbers: the kind list is at 3 and the
  // host list at 8.
  EXPECT_EQ(plan.whole_lists, (std::vector<int>{3, 8}));
  // The source has no operation here, so the five operations match arguments 2 to 6.
  EXPECT_EQ(plan.idx_num, Ops({kTimeGe, kKindIn, kTimeLe, kHostIn, kHostEq}));
  EXPECT_EQ(plan.idx_str, "source time_ms>= kind IN time_ms<= host IN host=");

  // xFilter's operands in argument order give back the window asked for.
  Value letters;
  letters.list = {Text("A")};
  Value names;
  names.list = {Text("h1"), Text("h2")};
  // The operands leave out the source's, so the first one belongs to the first operation in
  // idx_num. The upper bound of 20.5 becomes 20, and the list h1, h2 narrowed by = h2 leaves h2.
  const ScanPlan scan = PlanScan(
      plan.idx_num, {Whole(10), letters, Fraction(20.5), names, Text("h2")});
  EXPECT_EQ(scan.lowest, 10);
  EXPECT_EQ(scan.highest, 20);
  EXPECT_EQ(scan.kinds, day::Selection::LetterBit('A'));
  EXPECT_EQ(scan.hosts, std::vector<std::string>{"h2"});
}

TEST(PlanIndex, WithoutAUsableSource) {
  using namespace daysql;
  struct Case {
    const char* name;
    Table table;
    std::vector<Constraint> constraints;
    // False refuses this set of constraints altogether. That differs from a usable plan marked
    // kNoSource, which SQLite may still choose but at a very high cost.
    bool usable;
    int idx_num;
  } const cases[] = {
      // One side of an OR, or no source at all: a plan costed past any.
      {"none",
       Table::kMarks,
       {On(marks::kKind, Constraint::kEq)},
       true,
       kNoSource},
      {"nothing", Table::kDamage, {}, true, kNoSource},
      // The source comes from a table not read yet: another order has it.
      {"unusable",
       Table::kClosings,
       {On(closings::kSource, Constraint::kEq, false)},
       false,
       0},
      {"not equal",
       Table::kMarks,
       {On(marks::kSource, Constraint::kGt)},
       true,
       kNoSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexPlan plan = PlanIndex(c.table, c.constraints);
    EXPECT_EQ(plan.usable, c.usable);
    // A refused plan's other fields carry no promise, so they aren't checked.
    if (!c.usable) continue;
    EXPECT_EQ(plan.idx_num, c.idx_num);
    // Without a source nothing is passed on, not even the kind = that a plan with a source would
    // take.
    EXPECT_EQ(plan.argument, std::vector<int>(c.constraints.size(), 0));
    // The source has its own column number in each table, so it is looked up for the table under
    // test.
    const IndexPlan with_source = PlanIndex(
        c.table, {On(daysql::InfoOf(c.table).source_column, Constraint::kEq)});
    // The row estimate has to be over a million times that of a plan with a source, so that SQLite
    // picks the source plan whenever it has one.
    EXPECT_GT(plan.rows, with_source.rows * 1e6);
  }
}

TEST(PlanIndex, OnlyTheColumnsEachTableHas) {
  using namespace daysql;
  // Column numbers mean something only within their table. The number of the marks' kind is an
  // ordinary value column in closings, so it must get 0 and not become a kind filter.
  const IndexPlan closings = PlanIndex(
      Table::kClosings, {On(closings::kSource, Constraint::kEq),
                         On(closings::kTimeMs, Constraint::kEq),
                         On(marks::kKind, Constraint::kEq)});  // value2 here
  EXPECT_EQ(closings.argument, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(closings.idx_str, "source time_ms=");
  const IndexPlan closing_hosts =
      PlanIndex(Table::kClosings, {On(closings::kSource, Constraint::kEq),
                                   On(closings::kHost, Constraint::kEq)});
  EXPECT_EQ(closing_hosts.argument, (std::vector<int>{1, 2}));
  EXPECT_EQ(closing_hosts.idx_num, Ops({kHostEq}));
  // The source may come after other constraints. The offset isn't taken, and as the source adds no
  // operation, idx_num stays 0.
  const IndexPlan damage =
      PlanIndex(Table::kDamage, {On(damage::kOffset, Constraint::kLt),
                                 On(damage::kSource, Constraint::kEq)});
  EXPECT_EQ(damage.argument, (std::vector<int>{0, 1}));
  EXPECT_EQ(damage.idx_num, 0);
  const IndexPlan damage_hosts =
      PlanIndex(Table::kDamage, {On(damage::kHost, Constraint::kEq),
                                 On(damage::kSource, Constraint::kEq)});
  // The host comes first but gets 2, since argument 1 is kept for the source; idx_str names the
  // source first as well.
  EXPECT_EQ(damage_hosts.argument, (std::vector<int>{2, 1}));
  EXPECT_EQ(damage_hosts.idx_str, "source host=");

  // No more operations than idxNum holds: the rest are SQLite's alone.
  std::vector<Constraint> many(12, On(marks::kTimeMs, Constraint::kGe));
  // Placed after twelve time bounds, more than can be taken, to show that the source doesn't
  // compete with them for room.
  many.push_back(On(marks::kSource, Constraint::kEq));
  const IndexPlan plan = PlanIndex(Table::kMarks, many);
  int used = 0;
  // Counts only operands that have an operation: 0 is not passed and 1 is the source.
  for (const int argument : plan.argument) used += argument > 1;
  EXPECT_EQ(used, kMaxOps);
  EXPECT_EQ(plan.argument.back(), 1);
  // The packed operations must stay within kOpBits * kMaxOps bits.
  EXPECT_LT(plan.idx_num, 1 << (kOpBits * kMaxOps));
}

TEST(PlanIndex, DamageIsBoundedByTheRecordsEitherSideOfIt) {
  // The window [S, U) is a lower bound on the record after the damage and
  // an upper one on the record before it; the other sides bound nothing.
  using namespace daysql;
  using C = Constraint;
  struct Case {
    const char* name;
    std::vector<Constraint> constraints;  // after the source
    std::string idx_str;
    // Operands for the operations only, in their order, without the source's. An empty list also
    // means that no time bound is expected.
    std::vector<Value> operands;
    // Strict bounds step inwards as for time_ms: after > 10 and before < 20 give 11 to 19. An
    // equality is taken only as the half that bounds the window, >= for the record after and <=
    // for the one before, so = 20.5 on the latter gives 20.
    std::int64_t lowest, highest;
  } const cases[] = {
      {"after >=",
       {On(damage::kTimeAfterMs, C::kGe)},
       "source time_after_ms>=",
       {Whole(10)},
       10,
       kMax},
      {"after >, before <",
       {On(damage::kTimeAfterMs, C::kGt), On(damage::kTimeBeforeMs, C::kLt)},
       "source time_after_ms> time_before_ms<",
       {Whole(10), Whole(20)},
       11,
       19},
      {"equal on either",
       {On(damage::kTimeAfterMs, C::kEq), On(damage::kTimeBeforeMs, C::kEq)},
       "source time_after_ms>= time_before_ms<=",
       {Whole(10), Fraction(20.5)},
       10,
       20},
      {"a host between the bounds",
       {On(damage::kTimeAfterMs, C::kGe), On(damage::kHost, C::kEq),
        On(damage::kTimeBeforeMs, C::kLt)},
       "source time_after_ms>= host= time_before_ms<",
       {Whole(10), Text("h1"), Whole(20)},
       10,
       19},
      {"the other sides",
       {On(damage::kTimeAfterMs, C::kLt), On(damage::kTimeBeforeMs, C::kGe),
        On(damage::kLength, C::kGe)},
       "source",
       {},
       kMin,
       kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Constraint> constraints = {On(damage::kSource, C::kEq)};
    constraints.insert(constraints.end(), c.constraints.begin(),
                       c.constraints.end());
    const IndexPlan plan = PlanIndex(Table::kDamage, constraints);
    EXPECT_EQ(plan.idx_str, c.idx_str);
    const ScanPlan scan = PlanScan(plan.idx_num, c.operands);
    // A host operand alone wouldn't set bounded, but each case here that has operands includes a
    // time bound.
    EXPECT_EQ(scan.bounded, !c.operands.empty());
    // Where nothing was taken the window stays open from kMin, not kLowest, so damage beside
    // records without a time isn't cut off.
    EXPECT_EQ(scan.lowest, c.lowest);
    EXPECT_EQ(scan.highest, c.highest);
  }
  // The marks' and closings' time_ms is not damage's.
  EXPECT_EQ(PlanIndex(Table::kMarks, {On(marks::kSource, C::kEq),
                                      On(damage::kTimeAfterMs, C::kGe)})
                .idx_str,
            "source");
}

TEST(SourcePath, TextOrABlobOfAPathOnly) {
  using daysql::SourcePath;
  struct Case {
    Value value;
    bool ok;
    // Holds the expected path when ok is true and the expected reason when it is false.
    const char* path_or_why;
  } const cases[] = {
      {Text("d1/020414.txt"), true, "d1/020414.txt"},
      {Text("d1/020414.txt", Value::kBlob), true, "d1/020414.txt"},
      {Text(std::string("d1/020414.txt\0junk", 18)), false,
       "text with a NUL byte"},
      {Text(std::string("d1\0", 3), Value::kBlob), false,
       "a blob with a NUL byte"},
      {Null(), false, "NULL"},
      {Whole(3), false, "a number"},
      {Fraction(3.5), false, "a number"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a result left over from an earlier one can't make a later check
    // pass.
    std::string path;
    std::string why;
    SCOPED_TRACE(c.path_or_why);
    // Text and blobs give the same path from the same bytes. A NUL anywhere is refused, even at
    // the end as in the three bytes of "d1\0", since a C string would stop there and name another
    // file. The cases build such values with an explicit length for the same reason.
    EXPECT_EQ(SourcePath(c.value, path, why), c.ok);
    // Only the string that goes with the outcome is compared; the other one is left unchecked.
    EXPECT_EQ(c.ok ? path : why, c.path_or_why);
  }
}

}  // namespace
