#pragma once
// The process's table of open DOS handles. Handles 0..4 belong to the
// standard devices, so files get 5 and up; the table holds as many files
// as a DOS configured with FILES=20.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/dos/files.h"
#include "platform/dos/share_mode.h"

namespace platform::dos {

struct OpenFile {
  int fd = -1;
  Access access = Access::kRead;
  std::string name;  // as the program named it, for the reports of failures
  bool inUse() const { return fd >= 0; }
};

inline constexpr Handle kFirstFileHandle = 5;
inline constexpr std::size_t kFileHandleSlots = 15;

class HandleTable {
 public:
  bool hasFreeSlot() const;
  // kTooManyOpenFiles when every slot is taken.
  Result<Handle> add(const OpenFile& file);
  // Nothing for a handle that is not open.
  OpenFile* find(Handle handle);
  // Forgets the handle; the caller closes the descriptor.
  void release(Handle handle);
  template <typename F>
  void forEachOpen(F&& visit) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].inUse()) visit(static_cast<Handle>(kFirstFileHandle + i), slots_[i]);
    }
  }

 private:
  std::array<OpenFile, kFileHandleSlots> slots_{};
};

HandleTable& handleTable();

}  // namespace platform::dos
