#pragma once
// An FTN node's address, zone:net/node with an optional .point, as the
// board's config gives it and as MSGID and origin lines carry it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ibol {

struct FtnAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// Nothing unless the whole text is an address: zone 1..32767, net and node
// 0..32767, point 0..32767 (an "@domain" after it is allowed and ignored).
std::optional<FtnAddress> parseFtnAddress(std::string_view text);
// zone:net/node, and .point when the point is not 0.
std::string formatFtnAddress(const FtnAddress& address);

}  // namespace ibol
