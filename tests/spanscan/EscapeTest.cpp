// Names made safe for lines of output and JSON: nothing raw that a terminal or a reader of lines would act on.
#include <gtest/gtest.h>

#include "Escape.h"

namespace {

TEST(Escape, ControlsAndBrokenUtf8AreShownNeverSent) {
  const struct {
    std::string name;
    std::string escaped;
  } cases[] = {
      {"plain.bin", "plain.bin"},
      {"C:\\dir\\a.bin", "C:\\dir\\a.bin"},  // a Windows path stays as it is
      {"日本語.bin", "日本語.bin"},
      {"a\nb", "a\\x0Ab"},
      {"\x1b[2J", "\\e[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f", "\\x7F"},
      {"\xff\xc3", "\\xFF\\xC3"},           // no UTF-8
      {"\xc2\x85", "\\xC2\\x85"},           // a C1 control (NEL)
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xe6\x97", "\\xE6\\x97"},           // a character cut short
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.name), c.escaped) << c.escaped;
  EXPECT_EQ(QuotedName("a\nb"), "'a\\x0Ab'");
}

TEST(Escape, JsonStringsAndNamesWithoutLoss) {
  EXPECT_EQ(QuoteJson("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000A\"");
  EXPECT_EQ(QuoteJson("\xff"), "\"\\ufffd\"");
  EXPECT_EQ(JsonNameField("file", "日本.bin"), "\"file\":\"日本.bin\"");
  // Two names that U+FFFD would make one stay two.
  EXPECT_EQ(JsonNameField("file", "bad\xff\xfe"), "\"file_bytes\":\"YmFk//4=\"");
  EXPECT_EQ(JsonNameField("file", "bad\xef\xbf\xbd\xef\xbf\xbd"), "\"file\":\"bad\xef\xbf\xbd\xef\xbf\xbd\"");
  const struct {
    const char* bytes;
    const char* base64;
  } vectors[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}};  // RFC 4648's
  for (const auto& v : vectors) EXPECT_EQ(Base64(v.bytes), v.base64) << v.bytes;
  EXPECT_TRUE(IsValidUtf8("日本"));
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));  // overlong
}

}  // namespace
