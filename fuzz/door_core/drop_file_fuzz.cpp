// The board's drop and configuration records as the door decodes them:
// any bytes. Decoding never reads outside the images, and storing the
// time left changes the drop image in its two bytes only, so the image
// written back is the one read but for minutesLeft. Everything runs in
// memory: reading a file shorter than a record is the record file's
// concern and has its own tests.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "door/session/drop_record.h"

namespace {

using door::session::BbsConfig;
using door::session::DropRecord;

// Reads every decoded field, so that the sanitizers see each access.
std::size_t touchFields(const DropRecord& d, const BbsConfig& c) {
  std::size_t sum = d.userName().size() + d.userSecondName().size() + d.userComment().size() +
                    d.lastTime().size() + d.lastDate().size() + d.firstDate().size() +
                    d.birthDate().size();
  sum += d.accessLevel() + d.conferenceFlags() + d.screenLines() + d.comPort();
  sum += static_cast<std::size_t>(d.uploadBytes()) + static_cast<std::size_t>(d.baudRate());
  sum += static_cast<std::size_t>(d.minutesLeft()) + (d.ansiFlag() ? 1u : 0u) +
         (d.localFlag() ? 1u : 0u);
  sum += c.screensDir().size() + c.themeColour1().size() + c.themeColour4().size() +
         c.chatSysopColour().size() + c.chatUserColour().size() + c.portIrq() + c.portBase();
  return sum;
}

// Fills an image from the input, repeating the bytes given up to a whole
// record, as inputs are shorter than one.
template <typename Image>
void fill(Image& image, const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    std::fill(image.begin(), image.end(), std::uint8_t{0});
    return;
  }
  for (std::size_t at = 0; at < image.size(); at += size)
    std::memcpy(image.data() + at, data, std::min(size, image.size() - at));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes say how many input bytes the drop image takes
  // (low byte, in eights) and the minutes to store; the rest is the
  // configuration's bytes.
  if (size < 3) return 0;
  const std::size_t dropSize = std::min<std::size_t>(size - 3, std::size_t{data[0]} * 8);
  const auto minutes = static_cast<std::int16_t>(data[1] | (data[2] << 8));
  const std::uint8_t* drop = data + 3;

  static DropRecord d;
  static BbsConfig c;
  fill(d.image(), drop, dropSize);
  fill(c.image(), drop + dropSize, size - 3 - dropSize);

  volatile std::size_t sink = touchFields(d, c);
  (void)sink;

  const DropRecord::Bytes before = d.image();
  d.setMinutesLeft(minutes);
  if (d.minutesLeft() != minutes) std::abort();
  DropRecord::Bytes after = d.image();
  for (std::size_t i = DropRecord::kMinutesLeft; i < DropRecord::kMinutesLeft + 2; ++i)
    after[i] = before[i];
  if (after != before) std::abort();
  return 0;
}
