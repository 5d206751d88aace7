#include "util/date.h"

#include <array>

#include "util/strings.h"

namespace vellum {
namespace {

// Right-aligned in a field at least two wide, filled with "0"; never cut.
std::string PadTwo(std::string value) {
    while (value.size() < 2) value.insert(value.begin(), '0');
    return value;
}

}  // namespace

std::string MonthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr std::array<std::string_view, 12> kNumbers = {"01", "02", "03", "04", "05", "06",
                                                                  "07", "08", "09", "10", "11", "12"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (name == kMonths[i]) return std::string(kNumbers[i]);
    }
    return {};
}

std::optional<SentDate> NormaliseDate(std::string_view line) {
    // Runs of blanks and TABs separate the fields as one: "Tue,  7 Jul" (two blanks before a
    // one-digit day, as mail servers write it) reads like "Tue, 7 Jul".
    std::string_view f[6];
    std::string_view day, monthName, year, time;
    if (line.find(',') == std::string_view::npos) {
        // "Date: 4 Feb 2020 18:15:00 +0900": the zone must be there but is not used.
        if (SplitWords(line, f) < 6) return std::nullopt;
        day = f[1], monthName = f[2], year = f[3], time = f[4];
    } else {
        // "Date: Tue, 4 Feb 2020 18:15:00 +0900": only a line that starts with the header, and
        // only the text between its first and second comma.
        if (!line.starts_with("Date:")) return std::nullopt;
        const std::string_view afterComma = line.substr(line.find(',') + 1);
        if (SplitWords(afterComma.substr(0, afterComma.find(',')), std::span(f, 4)) < 4) return std::nullopt;
        day = f[0], monthName = f[1], year = f[2], time = f[3];
    }
    SentDate date;
    date.sentDate = std::string(year) + "/" + PadTwo(MonthNumber(monthName)) + "/" + PadTwo(std::string(day));
    date.sentDateTime = date.sentDate + " " + std::string(time);
    return date;
}

}  // namespace vellum
