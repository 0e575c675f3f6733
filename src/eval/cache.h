// The probe shared by the pawn and material caches.
#pragma once

#include <cstdint>

// Entries by the low bits of a key, checked by its high half; a miss computes
// the entry and always overwrites the indexed one. Without entries (no
// memory) nothing is cached.
template <typename Info, typename Compute>
inline void eval_cache_probe(Info* entries, int mask, uint64_t key, Info* info, Compute compute) {
  const uint32_t check = (uint32_t)(key >> 32);
  if (entries == nullptr) {
    compute(info);
    info->key_check = check;
    return;
  }
  Info* entry = &entries[(uint32_t)key & mask];
  if (entry->key_check == check) {
    *info = *entry;
    return;
  }
  compute(info);
  info->key_check = check;
  *entry = *info;
}
