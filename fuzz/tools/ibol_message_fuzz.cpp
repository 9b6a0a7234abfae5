// Any bytes as a message file of the shared wall's area: read or refused
// with a reason, and a message read comes back through the writer the same
// but for text fields that filled their room (the writer leaves room for
// the NUL).

#include <cstdint>
#include <cstdlib>
#include <span>

#include "ibol/stored_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ibol::MessageRead read = ibol::decodeStoredMessage(std::span(data, size));
  if (!read.error.empty()) return 0;
  const std::vector<std::uint8_t> bytes = ibol::encodeStoredMessage(read.message);
  const ibol::MessageRead again = ibol::decodeStoredMessage(bytes);
  const ibol::StoredMessage& a = read.message;
  const ibol::StoredMessage& b = again.message;
  if (!again.error.empty() || a.from.substr(0, 35) != b.from || a.to.substr(0, 35) != b.to ||
      a.subject.substr(0, 71) != b.subject || a.dateTime.substr(0, 19) != b.dateTime ||
      a.body != b.body || a.attribute != b.attribute || a.origZone != b.origZone ||
      a.origNode != b.origNode || a.nextReply != b.nextReply) {
    abort();
  }
  ibol::isoFromFidoDateTime(a.dateTime);
  return 0;
}
