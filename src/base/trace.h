#pragma once
// Trace events for a sysop chasing a dropped caller or a stalled transfer:
// what the host line, the UART, the interrupt controller, the Zmodem sender
// and the sysop's keys did, one line each. Every layer may report; the
// host installs the sink (where the lines go, with their time stamps) and
// the categories asked for.
//
// Off, an event costs its category test: one load and a branch. So a site
// tests on() first and formats nothing unless it is true:
//
//   if (trace::on(trace::Category::kIrq)) trace::event(trace::Category::kIrq, "IRQ%d", n);

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace base::trace {

enum class Category : std::uint8_t { kLine, kUart, kIrq, kZmodem, kKeys };

inline constexpr std::size_t kCategoryCount = 5;
// The names a sysop gives them, in the order of the enumeration.
inline constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "line", "uart", "irq", "zmodem", "keys"};

constexpr std::string_view categoryName(Category category) {
  return kCategoryNames[static_cast<std::size_t>(category)];
}
constexpr unsigned categoryBit(Category category) {
  return 1u << static_cast<unsigned>(category);
}

// Takes one event: its category and its text, printf-style.
using Sink = void (*)(Category category, const char* format, std::va_list arguments);

namespace detail {
struct State {
  unsigned mask = 0;  // categoryBit of each category traced
  Sink sink = nullptr;
};
inline State state;
}  // namespace detail

[[gnu::always_inline]] inline bool on(Category category) {
  return (detail::state.mask & categoryBit(category)) != 0;
}

// One event; only called when on(category).
[[gnu::cold, gnu::format(printf, 2, 3)]] inline void event(Category category, const char* format,
                                                           ...) {
  const Sink sink = detail::state.sink;
  if (sink == nullptr) return;
  std::va_list arguments;
  va_start(arguments, format);
  sink(category, format, arguments);
  va_end(arguments);
}

// The host's part: which categories go where. A mask of 0 turns every
// event off.
inline void install(unsigned mask, Sink sink) {
  detail::state.sink = sink;
  detail::state.mask = sink != nullptr ? mask : 0;
}

inline void reset() {
  detail::state = detail::State{};
}

}  // namespace base::trace
