// Frame names agree with the header types the sender speaks, and any
// number outside the table gets the one safe name.

#include <gtest/gtest.h>

#include "zmodem/frame_names.h"
#include "zmodem/zmodem_sender.h"

namespace {

using namespace zmodem;

TEST(FrameNames, NameTheSendersHeaderTypes) {
  const struct {
    int type;
    std::string_view name;
  } cases[] = {
      {kZrqinit, "ZRQINIT"},       {kZrinit, "ZRINIT"}, {kZack, "ZACK"},         {kZfile, "ZFILE"},
      {kZskip, "ZSKIP"},           {kZnak, "ZNAK"},     {kZabort, "ZABORT"},     {kZfin, "ZFIN"},
      {kZrpos, "ZRPOS"},           {kZdata, "ZDATA"},   {kZeof, "ZEOF"},         {kZcrc, "ZCRC"},
      {kZchallenge, "ZCHALLENGE"}, {kZcan, "ZCAN"},     {kZcommand, "ZCOMMAND"},
  };
  for (const auto& c : cases) EXPECT_EQ(frameName(c.type), c.name) << c.type;
  // The ones it only names, at the gaps and the end of the table.
  EXPECT_EQ(frameName(2), "ZSINIT");
  EXPECT_EQ(frameName(12), "ZFERR");
  EXPECT_EQ(frameName(15), "ZCOMPL");
  EXPECT_EQ(frameName(17), "ZFREECNT");
  EXPECT_EQ(frameName(19), "ZSTDERR");
}

TEST(FrameNames, NumbersOutsideTheTableAreUnknown) {
  for (const int type : {20, 0x7F, 0xFF, -1, 1 << 20}) {
    EXPECT_EQ(frameName(type), kUnknownFrameName) << type;
  }
  static_assert(frameName(9) == "ZRPOS");
}

}  // namespace
