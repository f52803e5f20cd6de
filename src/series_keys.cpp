#include "series_keys.h"

#include <cstring>

namespace pavikii {

namespace {

// A fast hash for short keys (symbols); not meant to withstand keys chosen
// to collide, which would only slow a run down.
uint64_t hash_key(std::string_view key) {
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    p += 8, n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBull;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

}  // namespace

uint32_t SeriesKeys::code_of(std::string_view key) {
  if (previous_ != kNone) {
    const uint32_t guess = next_[previous_];
    if (guess != kNone && keys_[guess] == key) return previous_ = guess;
  }
  const uint32_t code = lookup(key);
  if (previous_ != kNone) next_[previous_] = code;
  return previous_ = code;
}

uint32_t SeriesKeys::lookup(std::string_view key) {
  if (slots_.empty()) slots_.resize(64);
  const uint64_t h = hash_key(key);
  size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.code == kNone) break;
    if (slot.hash == h && keys_[slot.code] == key) return slot.code;
  }
  keys_.emplace_back(key);
  next_.push_back(kNone);
  if (2 * keys_.size() > slots_.size()) grow();
  const auto added = static_cast<uint32_t>(keys_.size() - 1);
  mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].code != kNone) i = (i + 1) & mask;
  slots_[i] = Slot{h, added};
  return added;
}

void SeriesKeys::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.code == kNone) continue;
    size_t i = s.hash & mask;
    while (slots_[i].code != kNone) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace pavikii
