#include "mime/mail_date.h"

#include <gtest/gtest.h>

namespace vellum {
namespace {

struct DateCase {
    std::string_view value;
    std::string_view dateTime;  // empty: not readable
};

TEST(MailDate, ReadsDateTimesInTheirOwnZone) {
    const DateCase cases[] = {
        {"Tue, 4 Feb 2020 18:15:00 +0900", "2020/02/04 18:15:00"},
        {"Tue,  7 Jul 2009 09:05:03 -0700", "2009/07/07 09:05:03"},  // Postfix's two blanks
        {"4 Feb 2020 18:15:00 +0900", "2020/02/04 18:15:00"},        // no weekday
        {"Tue, 4 Feb 2020 18:15 +0900", "2020/02/04 18:15:00"},      // no seconds
        {"Tue,4 Feb 2020 18:15:00 GMT", "2020/02/04 18:15:00"},
        {"tue, 04 FEB 2020 18:15:00 EST", "2020/02/04 18:15:00"},
        {"Tue 4 Feb 2020 18:15:00 +0900 (JST)", "2020/02/04 18:15:00"},
        {"Tue, 4 Feb 2020 18:15:00", "2020/02/04 18:15:00"},  // no zone
        {"Tue, 4 Feb 2020 18 : 15 : 00 +0000", "2020/02/04 18:15:00"},
        {"(sent) Tue, 4 (day) Feb 2020 18:15:00 +0900", "2020/02/04 18:15:00"},
        {"(a \\) (b)) Tue, 4 Feb 2020 18:15:00 +0900", "2020/02/04 18:15:00"},  // quoted pair, nesting
        {"Thursday, 6 February 2020 01:02:03 +0000", "2020/02/06 01:02:03"},
        {"Sat, 29 Feb 2020 23:59:60 +0000", "2020/02/29 23:59:60"},  // leap day, leap second
        // Two- and three-digit years as RFC 5322 reads them.
        {"1 Jan 49 00:00:00 +0000", "2049/01/01 00:00:00"},
        {"1 Jan 50 00:00:00 +0000", "1950/01/01 00:00:00"},
        {"1 Jan 99 00:00:00 +0000", "1999/01/01 00:00:00"},
        {"1 Jan 103 00:00:00 +0000", "2003/01/01 00:00:00"},
        // Unreadable.
        {"", ""},
        {"yesterday", ""},
        {"Tue, 4 Feb", ""},
        {"Tue, 4 Feb 2020", ""},
        {"Tue, 30 Feb 2020 10:00:00 +0900", ""},
        {"Fri, 29 Feb 2019 10:00:00 +0900", ""},
        {"Tue, 4 Foo 2020 10:00:00 +0900", ""},
        {"Tue, 4 Feb 2020 24:00:00 +0900", ""},
        {"Tue, 4 Feb 2020 10:60:00 +0900", ""},
        {"Tue, 123 Feb 2020 10:00:00 +0900", ""},
        {"Tue, 4 Feb 20201 10:00:00 +0900", ""},
        {"Tue, 4 Feb 2 10:00:00 +0900", ""},
        {"2020-02-04T18:15:00+09:00", ""},
        // Comments that never close, some ending in a lone backslash, which must not take the
        // reading past the end of the value.
        {"(Tue, 4 Feb 2020 18:15:00 +0900", ""},
        {"(JST\\) Tue, 4 Feb 2020 18:15:00 +0900", ""},
        {"(\\", ""},
        {"Tue, 4 Feb 2020 (\\", ""},
    };
    for (const DateCase& c : cases) {
        const std::optional<SentDate> date = ParseMailDate(c.value);
        if (c.dateTime.empty()) {
            EXPECT_FALSE(date) << c.value;
            continue;
        }
        ASSERT_TRUE(date) << c.value;
        EXPECT_EQ(date->sentDateTime, c.dateTime) << c.value;
        EXPECT_EQ(date->sentDate, c.dateTime.substr(0, 10)) << c.value;
    }
}

}  // namespace
}  // namespace vellum
