// Messages in charsets that only the full decoders of decode/encoding.h read (the expected text
// is what the Encoding Standard's decoders give for these bytes).
#include <gtest/gtest.h>

#include "mime/decoded_message.h"

namespace vellum {
namespace {

// One case per message: name labels failures, message is the raw message with its headers, and
// body is the expected decoded body.
struct CharsetCase {
    const char* name;
    std::string message;
    std::string_view body;
};

TEST(DecodedMessageCharsets, ReadsChineseCyrillicAndKoreanMail) {
    // The GB2312 message has only an HTML part, so its expected body is rendered text; the
    // ks_c_5601-1987 label is read as EUC-KR, as the case name says.
    const CharsetCase cases[] = {
        {"GB2312 spam: HTML only, base64, encoded subject",
         "Subject: =?gb2312?B?zNi82w==?=\r\nContent-Type: text/html; charset=\"gb2312\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n"
         "PGh0bWw+PGJvZHk+PGZvbnQgY29sb3I9cmVkPszYvNvTxbvdo6y7+rvhxNG1w6OhPC9mb250PjwvYm9keT48L2h0bWw+\r\n",
         "特价优惠，机会难得！\r\n"},
        {"windows-1251 plain text, 8bit",
         "Content-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
         "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0\r\n",
         "Привет, мир\r\n"},
        {"EUC-KR (as ks_c_5601-1987) plain text",
         "Content-Type: text/plain; charset=ks_c_5601-1987\r\n\r\n\xbe\xc8\xb3\xe7\xc7\xcf\xbc\xbc\xbf\xe4\r\n",
         "안녕하세요\r\n"},
    };
    // The charset argument is empty, so each body is decoded in the charset its own Content-Type
    // names.
    for (const CharsetCase& c : cases) EXPECT_EQ(DecodeWholeMessage(c.message, "").body, c.body) << c.name;
}

TEST(DecodedMessageCharsets, DecodesEncodedWordsInTheirCharsets) {
    // Neighbouring words in different charsets lose the blank between them and each decodes in its
    // own charset.
    EXPECT_EQ(DecodeEncodedWords("=?gb2312?B?zNi82w==?= =?windows-1251?Q?=CF=F0=E8=E2=E5=F2?="), "特价Привет");
}

}  // namespace
}  // namespace vellum
