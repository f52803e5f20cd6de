// Text keys (symbols) to the codes SeriesGroup takes: 0 for the first key
// seen, 1 for the next new one, and so on. Each key is stored once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pavikii {

class SeriesKeys {
 public:
  // The code of `key`, added at its first appearance.
  uint32_t code_of(std::string_view key);
  uint32_t size() const { return static_cast<uint32_t>(keys_.size()); }
  const std::string& key(uint32_t code) const { return keys_[code]; }
  // Every key, by code.
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Open addressing with linear probing: one probe, usually, into a small
  // array, where std::unordered_map costs a division and a node per key.
  struct Slot {
    uint64_t hash = 0;
    uint32_t code = kNone;
  };
  uint32_t lookup(std::string_view key);
  void grow();

  std::vector<std::string> keys_;
  // The code whose row came after the last row of each code. Long tables
  // list the same symbols in the same order at every date, so the code
  // that followed the previous row's last time is tried before the table.
  std::vector<uint32_t> next_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  uint32_t previous_ = kNone;
};

}  // namespace pavikii
