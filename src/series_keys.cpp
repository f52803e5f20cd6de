#include "series_keys.h"

#include <cstring>

namespace pavikii {

namespace {

uint64_t load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

uint64_t load32(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Fixed-size loads only (no call to memcpy for a variable length): from 8
// bytes on, the first and the last 8, which overlap up to 16 bytes; from 4,
// the first and the last 4; below, the first, middle and last byte. For a
// given length each covers every byte of a key of up to 16.
SeriesKeys::Packed pack(std::string_view key) {
  const char* p = key.data();
  const size_t n = key.size();
  SeriesKeys::Packed k;
  k.size = n;
  if (n >= 8) {
    k.head = load64(p);
    k.tail = load64(p + n - 8);
  } else if (n >= 4) {
    k.head = load32(p) | load32(p + n - 4) << 32;
  } else if (n > 0) {
    k.head = static_cast<unsigned char>(p[0]) |
             static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
             static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  return k;
}

uint64_t mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

// A fast hash for short keys (symbols); not meant to withstand keys chosen
// to collide, which would only slow a run down. A key longer than its
// packed form is hashed whole, so that long keys sharing their ends still
// spread.
uint64_t hash_key(const SeriesKeys::Packed& k, std::string_view key) {
  uint64_t h =
      mix((k.head ^ (k.size * 0xFF51AFD7ED558CCDull)) * 0x9E3779B97F4A7C15ull);
  h = mix((h ^ k.tail) * 0x94D049BB133111EBull);
  if (k.size <= SeriesKeys::kWholeInPacked) return h;
  for (size_t i = 8; i + 8 <= key.size(); i += 8)
    h = mix((h ^ load64(key.data() + i)) * 0xBF58476D1CE4E5B9ull);
  return h;
}

}  // namespace

uint32_t SeriesKeys::code_of(std::string_view key) {
  const Packed p = pack(key);
  if (previous_ != kNone) {
    const uint32_t guess = next_[previous_];
    if (guess != kNone && same(p, key, guess)) return previous_ = guess;
  }
  const uint32_t code = lookup(key, p);
  if (previous_ != kNone) next_[previous_] = code;
  return previous_ = code;
}

uint32_t SeriesKeys::lookup(std::string_view key, const Packed& p) {
  if (slots_.empty()) slots_.resize(64);
  const uint64_t h = hash_key(p, key);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.code == kNone) break;
    if (slot.packed == p &&
        (p.size <= kWholeInPacked || keys_[slot.code] == key))
      return slot.code;
  }
  return add(key, p, h);
}

uint32_t SeriesKeys::add(std::string_view key, const Packed& p, uint64_t hash) {
  keys_.emplace_back(key);
  packed_.push_back(p);
  next_.push_back(kNone);
  if (2 * keys_.size() > slots_.size()) grow();
  const auto added = static_cast<uint32_t>(keys_.size() - 1);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].code != kNone) i = (i + 1) & mask;
  slots_[i] = Slot{p, added};
  return added;
}

void SeriesKeys::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.code == kNone) continue;
    size_t i = hash_key(s.packed, keys_[s.code]) & mask;
    while (slots_[i].code != kNone) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace pavikii
