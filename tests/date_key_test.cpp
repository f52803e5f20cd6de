// Dates read ahead as numbers (date_key_of) give the order their text gives:
// the order check takes the same step whether a row's date comes packed,
// as the text, or one of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "date_order.h"

using pavik::DateKey;
using pavik::DateOrder;
using pavik::Direction;

namespace {

// The order of two ISO dates written out: their text, with the separator
// before the time made one character.
int text_order(std::string a, std::string b) {
  if (a.size() > 10) a[10] = 'T';
  if (b.size() > 10) b[10] = 'T';
  return a < b ? -1 : a > b;
}

// How `b` after `a` in one series steps: forward, backward, or unknown for
// the same date; `how` makes each key packed (1), text-only (0) or as read.
Direction step_pair(const std::string& a, const std::string& b, int how_a,
                    int how_b) {
  DateOrder order("f.csv", "date", pavik::DateKind::iso, false);
  const auto key = [](const std::string& d, int how) {
    DateKey k = pavik::date_key_of(d);
    if (how == 0) k.packed = false;
    return k;
  };
  const DateKey ka = key(a, how_a), kb = key(b, how_b);
  // The views stay valid: the strings outlive the order.
  order.step(0, "", a, 2, &ka);
  try {
    return order.step(0, "", b, 3, &kb);
  } catch (const std::exception&) {
    ADD_FAILURE() << "a first step cannot turn against the series";
    return Direction::unknown;
  }
}

TEST(DateKey, PackedDatesOrderAsTheirText) {
  const std::vector<std::string> dates{
      "2024-01-01",
      "2024-01-01T00:00",
      "2024-01-01 00:00",
      "2024-01-01T00:00:00",
      "2024-01-01 00:00:00.0",
      "2024-01-01T00:00:00.00",
      "2024-01-01T00:00:00.000000001",
      "2024-01-01T00:00:00.1",
      "2024-01-01T00:00:00.10",
      "2024-01-01T00:00:00.123456789",
      "2024-01-01T00:00:00.1234567891",  // ten digits: read as text
      "2024-01-01T00:00:00.9",
      "2024-01-01T00:00:00.99999999999",
      "2024-01-01T00:00:01",
      "2024-01-01T00:01",
      "2024-01-01T09:59:59.999",
      "2024-01-01 10:00",
      "2024-01-01T23:59:59",
      "2024-01-01T99:99:99.999999999",  // digits, not a clock's
      "2024-01-02",
      "2024-12-31T00:00",
      "2025-01-01",
      "0000-00-00",
      "9999-99-99T99:99:99.999999999",
  };
  for (const auto& d : dates)
    EXPECT_EQ(pavik::date_key_of(d).packed,
              d.size() <= 20 + pavik::kPackedFractionDigits)
        << d;
  for (const auto& a : dates)
    for (const auto& b : dates) {
      const int want = text_order(b, a);
      const Direction expected = want > 0   ? Direction::forward
                                 : want < 0 ? Direction::backward
                                            : Direction::unknown;
      for (const int how_a : {0, 2})
        for (const int how_b : {0, 2})
          EXPECT_EQ(step_pair(a, b, how_a, how_b), expected)
              << b << " after " << a << " (" << how_a << how_b << ")";
    }
}

TEST(DateKey, KindsAndNumbersAreThoseOfTheText) {
  struct Case {
    const char* cell;
    pavik::DateKind kind;
    double number;
  };
  const Case cases[] = {
      {"2024-01-01", pavik::DateKind::iso, 0},
      {"2024-1-01", pavik::DateKind::none, 0},
      {"2024-01-01T10", pavik::DateKind::none, 0},
      {"2024-01-01T10:00:00.", pavik::DateKind::none, 0},
      {"+1.50", pavik::DateKind::number, 1.5},
      {"-.5", pavik::DateKind::number, -0.5},
      {"20240101", pavik::DateKind::number, 20240101},
      {"", pavik::DateKind::none, 0},
  };
  for (const Case& c : cases) {
    const DateKey k = pavik::date_key_of(c.cell);
    EXPECT_EQ(k.kind, c.kind) << c.cell;
    EXPECT_EQ(k.kind, pavik::date_kind_of(c.cell)) << c.cell;
    EXPECT_EQ(k.number(), c.number) << c.cell;
  }
}

}  // namespace
