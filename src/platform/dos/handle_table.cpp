/*
 * Maps DOS handles to open files through a fixed array, the handle being the slot index plus 5; a
 * slot is free while its descriptor is negative, and add takes the lowest free one.
 */
#include "platform/dos/handle_table.h"

namespace platform::dos {

bool HandleTable::hasFreeSlot() const {
  for (const OpenFile& slot : slots_) {
    if (!slot.inUse()) return true;
  }
  return false;
}

Result<Handle> HandleTable::add(const OpenFile& file) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].inUse()) {
      slots_[i] = file;
      return {.value = static_cast<Handle>(kFirstFileHandle + i)};
    }
  }
  return {.value = kNoHandle, .error = kTooManyOpenFiles};
}

OpenFile* HandleTable::find(Handle handle) {
  // Handles 0 to 4 have no slot; 5 is index 0 and 19 the last.
  if (handle < kFirstFileHandle) return nullptr;
  const std::size_t index = handle - kFirstFileHandle;
  if (index >= slots_.size() || !slots_[index].inUse()) return nullptr;
  return &slots_[index];
}

void HandleTable::release(Handle handle) {
  if (OpenFile* file = find(handle)) *file = OpenFile{};
}

HandleTable& handleTable() {
  static HandleTable table;
  return table;
}

}  // namespace platform::dos
