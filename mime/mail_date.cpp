/*
 * Turns an RFC 5322 Date value into the zero-padded "YYYY/MM/DD" and "YYYY/MM/DD HH:MM:SS" strings
 * of SentDate. DateReader steps through the value one item at a time and passes over blanks and
 * comments before each item. ParseMailDate asks it for an optional weekday, then the day, month
 * name, year, hour, minute and optional second, in that order. Reading stops after the time, so a
 * zone or anything after it is never looked at.
 */
#include "mime/mail_date.h"

#include <array>
#include <string>

#include "mime/header.h"

namespace vellum {
namespace {

// Walks a date-time value item by item, passing over blanks and comments.
class DateReader {
public:
    explicit DateReader(std::string_view text) : text_(text) {}

    // A comment is passed over whole through CommentEnd, so "12 (noon) Jan" reads as 12 then Jan;
    // an unclosed comment takes the rest of the value.
    void SkipBlanksAndComments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (c == '(') {
                pos_ = CommentEnd(text_, pos_);
            } else {
                return;
            }
        }
    }
    // Up to `maxDigits` digits (at least one); their count is given back in `count`.
    std::optional<int> Number(std::size_t maxDigits, std::size_t& count) {
        SkipBlanksAndComments();
        int value = 0;
        count = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            // Too many digits fail the whole number instead of splitting it: with maxDigits 2,
            // "123" gives nothing, and every caller then rejects the date. At most four digits
            // keep the value below 10000.
            if (++count > maxDigits) return std::nullopt;
            value = value * 10 + (text_[pos_++] - '0');
        }
        if (count == 0) return std::nullopt;
        return value;
    }
    std::optional<int> Number(std::size_t maxDigits) {
        std::size_t count;
        return Number(maxDigits, count);
    }
    // Only ASCII letters count, and the result is empty when none follow; an empty word matches no
    // day or month name.
    std::string_view Word() {
        SkipBlanksAndComments();
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               ((text_[pos_] >= 'a' && text_[pos_] <= 'z') || (text_[pos_] >= 'A' && text_[pos_] <= 'Z'))) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }
    bool Take(char c) {
        SkipBlanksAndComments();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::size_t Position() const { return pos_; }
    void Rewind(std::size_t pos) { pos_ = pos; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr std::array<std::string_view, 7> kDayNames = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};
constexpr std::array<std::string_view, 12> kMonthNames = {"january",   "february", "march",    "april",
                                                          "may",       "june",     "july",     "august",
                                                          "september", "october",  "november", "december"};

// Whether `word` is a name's three-letter abbreviation or the whole name, in any case.
bool NamesOneOf(std::string_view word, std::string_view name) {
    // "Sep" and "September" match, but "Sept" does not, since it has four letters, neither three
    // nor nine.
    return (word.size() == 3 || word.size() == name.size()) && EqualsIgnoreCase(word, name.substr(0, word.size()));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12; ParseMailDate calls this only after a month name has matched.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

void AppendTwoDigits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<SentDate> ParseMailDate(std::string_view value) {
    DateReader reader(value);
    // An optional day of the week, with or without its comma.
    const std::size_t start = reader.Position();
    const std::string_view first = reader.Word();
    bool dayName = false;
    for (std::string_view name : kDayNames) dayName = dayName || NamesOneOf(first, name);
    // When the first word is no weekday (usually empty, because a day number follows), the reader
    // goes back to where it began.
    if (dayName)
        reader.Take(',');
    else
        reader.Rewind(start);

    const std::optional<int> day = reader.Number(2);
    const std::string_view monthWord = reader.Word();
    int month = 0;
    for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
        if (NamesOneOf(monthWord, kMonthNames[i])) month = static_cast<int>(i) + 1;
    }
    std::size_t yearDigits = 0;
    std::optional<int> year = reader.Number(4, yearDigits);
    // A one-digit year is refused. Two and three digits are widened below, so "97" gives 1997,
    // "05" gives 2005 and "103" gives 2003.
    if (!day || month == 0 || !year || yearDigits == 1) return std::nullopt;
    if (yearDigits == 2)
        *year += *year < 50 ? 2000 : 1900;
    else if (yearDigits == 3)
        *year += 1900;

    const std::optional<int> hour = reader.Number(2);
    if (!hour || !reader.Take(':')) return std::nullopt;
    const std::optional<int> minute = reader.Number(2);
    std::optional<int> second = 0;
    if (reader.Take(':')) second = reader.Number(2);
    if (!minute || !second) return std::nullopt;
    // The day is checked against its month's real length, so "29 Feb 2023" fails and "29 Feb 2024"
    // passes; a second of 60 allows a leap second.
    if (*day < 1 || *day > DaysInMonth(*year, month) || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    SentDate date;
    date.sentDate = std::to_string(*year);
    date.sentDate.insert(0, 4 - date.sentDate.size(), '0');
    date.sentDate += '/';
    AppendTwoDigits(date.sentDate, month);
    date.sentDate += '/';
    AppendTwoDigits(date.sentDate, *day);
    date.sentDateTime = date.sentDate;
    date.sentDateTime += ' ';
    AppendTwoDigits(date.sentDateTime, *hour);
    date.sentDateTime += ':';
    AppendTwoDigits(date.sentDateTime, *minute);
    date.sentDateTime += ':';
    AppendTwoDigits(date.sentDateTime, *second);
    return date;
}

}  // namespace vellum
