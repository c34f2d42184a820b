/*
 * Tests charset handling for response bodies. declared_charset pulls the charset parameter out of
 * a Content-Type value, and decode_body_text turns the body bytes into UTF-8 by that charset.
 * Without a declared charset the body is read as UTF-8, and bytes that do not decode become
 * U+FFFD.
 */
#include "backend/body_text.h"

#include <gtest/gtest.h>

namespace orvessa {
namespace {

TEST(DeclaredCharset, FindsTheParameterWhateverItsCaseQuotesAndBlanks) {
  struct Case {
    std::string content_type;
    std::string charset;
  };
  const Case cases[] = {
      {"text/plain; charset=ISO-8859-1", "ISO-8859-1"},
      {"text/html;CHARSET=\"utf-8\"", "utf-8"},
      {"text/plain; format=flowed ;  charset = latin1 ", "latin1"},
      {"application/json", ""},
      {"", ""},
      {"text/plain; charsets=x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(declared_charset(c.content_type), c.charset) << c.content_type;
}

TEST(DecodeBodyText, DecodesByTheDeclaredCharsetAndReplacesWhatDoesNotDecode) {
  struct Case {
    std::string body;
    std::string content_type;
    std::string text;
  };
  const Case cases[] = {
      {"caf\xe9", "text/plain; charset=iso-8859-1", "caf\u00e9"},
      {"\xff\x80", "text/plain; charset=latin1", "\u00ff\u0080"},
      {"caf\xc3\xa9 \xe9", "text/plain", "caf\u00e9 \uFFFD"},
      {"caf\xc3\xa9", "text/plain; charset=UTF-8", "caf\u00e9"},
      {"\x93quoted\x94", "text/plain; charset=windows-1252", "\u201cquoted\u201d"},
      {"\x82\xa0", "text/plain; charset=Shift_JIS", "\u3042"},
      {"ok \x82", "text/plain; charset=Shift_JIS", "ok \uFFFD"},
      {"a\xe9", "text/plain; charset=x-unknown-set", "a\uFFFD"},
      // The decoder takes the shift byte, then reports it: nothing is left to skip.
      {"\x0e", "text/plain; charset=ISO-2022-CN-EXT", "\uFFFD"},
      {"a\x0e", "text/plain; charset=ISO-2022-CN-EXT", "a\uFFFD"},
      {"\x0e"
       "b",
       "text/plain; charset=ISO-2022-CN-EXT", "\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text) << c.content_type;
}

}  // namespace
}  // namespace orvessa
