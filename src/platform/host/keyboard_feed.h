#pragma once
// The sysop's keys: a poll source that reads a descriptor (normally stdin),
// decodes its bytes and hands the keys to the BIOS keyboard buffer. It
// reads only while the buffer has room, so keys from a pipe are held back
// by the pipe instead of being dropped; at the end of input it stops
// watching the descriptor.

#include <deque>

#include "platform/host/key_decoder.h"
#include "platform/host/poll.h"

namespace platform::host {

class KeyboardFeed : public PollSource {
 public:
  KeyboardFeed(int fd, KeyDecoder::Input input);

  int descriptor() const override;
  short events() const override;
  void onReady(short revents) override;
  void afterPoll() override;
  int timeoutMs() const override;

  bool endOfInput() const { return endOfInput_; }

 private:
  void deliver();

  int fd_;
  KeyDecoder decoder_;
  std::deque<DecodedKey> pending_;
  bool endOfInput_ = false;
};

}  // namespace platform::host
