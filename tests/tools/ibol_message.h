#pragma once
// A stored message laid out byte by byte from the format's field table
// (36 + 36 + 72 + 20 bytes of NUL-ended text, thirteen little-endian words,
// the body and its NUL), as another board's software writes it, so that the
// tests do not read back what the wall's own encoder wrote.

#include <cstdint>
#include <string>
#include <string_view>

namespace ibol_test {

struct HandMessage {
  std::string from = "Zed Writer";
  std::string to = "IBBS1LINE";
  std::string subject = "InterBBS Oneliner";
  std::string date = "02 Jan 27  20:41:07";
  std::uint16_t origZone = 21, origNet = 3, origNode = 5, origPoint = 0;
  std::uint16_t attribute = 0;
  std::string body;
};

inline void putText(std::string& out, std::string_view text, std::size_t size) {
  std::string field(size, '\0');
  field.replace(0, text.size(), text);
  out += field;
}

inline void putWord(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline std::string handMessageBytes(const HandMessage& m) {
  std::string out;
  putText(out, m.from, 36);
  putText(out, m.to, 36);
  putText(out, m.subject, 72);
  putText(out, m.date, 20);
  // timesRead, destNode, origNode, cost, origNet, destNet, destZone,
  // origZone, destPoint, origPoint, replyTo, attribute, nextReply.
  for (std::uint16_t w :
       {std::uint16_t{0}, std::uint16_t{0}, m.origNode, std::uint16_t{0}, m.origNet,
        std::uint16_t{0}, std::uint16_t{0}, m.origZone, std::uint16_t{0}, m.origPoint,
        std::uint16_t{0}, m.attribute, std::uint16_t{0}}) {
    putWord(out, w);
  }
  out += m.body;
  out += '\0';
  return out;
}

// A post body as a board of another kind writes it: kludges, the three
// kinds of lines, tear and origin, CR after every line.
inline std::string handPostBody(std::string_view author, std::string_view source,
                                std::string_view liner, std::string_view address = "21:3/5") {
  return "\x01MSGID: " + std::string(address) + " 5f3a0c11\r" + "Author: " + std::string(author) +
         "\rSource: " + std::string(source) + "\rOneliner: " + std::string(liner) +
         "\r--- Another BBS v2\r * Origin: " + std::string(source) + " (" + std::string(address) +
         ")\rSEEN-BY: 3/5 1/100\r\x01PATH: 3/5\r";
}

}  // namespace ibol_test
