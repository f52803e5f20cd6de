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

  // A key of up to 16 bytes as two words and its length, which tell it
  // from every other key of that length; a longer key's first and last 8
  // bytes, which then need its text to tell.
  struct Packed {
    uint64_t head = 0, tail = 0;
    uint64_t size = 0;
    bool operator==(const Packed&) const = default;
  };
  static constexpr uint64_t kWholeInPacked = 16;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Open addressing with linear probing: one probe, usually, into a small
  // array, where std::unordered_map costs a division and a node per key.
  // Each slot holds its key packed, so that finding a short key reads
  // nothing else.
  struct Slot {
    Packed packed;
    uint32_t code = kNone;
  };
  bool same(const Packed& p, std::string_view key, uint32_t code) const {
    return packed_[code] == p &&
           (p.size <= kWholeInPacked || keys_[code] == key);
  }
  uint32_t lookup(std::string_view key, const Packed& p);
  uint32_t add(std::string_view key, const Packed& p, uint64_t hash);
  void grow();

  std::vector<std::string> keys_;
  std::vector<Packed> packed_;  // by code
  // The code whose row came after the last row of each code. Long tables
  // list the same symbols in the same order at every date, so the code
  // that followed the previous row's last time is tried before the table;
  // a table sorted by symbol repeats the previous row's code, which then
  // follows itself.
  std::vector<uint32_t> next_;
  std::vector<Slot> slots_;  // a power of two, at most half full
  uint32_t previous_ = kNone;
};

}  // namespace pavikii
