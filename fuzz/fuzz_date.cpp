// NormaliseDate and MonthNumber on any line, against a second reading written another way
// (fields cut by std::getline, months looked up in one string).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "util/date.h"

namespace {

using vellum::fuzz::GetlineFields;

// A three-letter name found at a multiple of three gives its two-digit number: "Mar" at 6 gives 3,
// so "03". "anF" is found at 1 and gives nothing, as does any name of another length.
std::string Month(std::string_view name) {
    constexpr std::string_view kNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t at = name.size() == 3 ? kNames.find(name) : std::string_view::npos;
    if (at == std::string_view::npos || at % 3 != 0) return {};
    const std::size_t number = at / 3 + 1;
    return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

// Pads with zeros on the left: "7" becomes "07" and an empty text "00".
std::string AtLeastTwo(std::string text) { return text.size() >= 2 ? text : std::string(2 - text.size(), '0') + text; }

// Words between runs of blanks and TABs: TABs made blanks, the text cut at every blank, and the
// empty fields dropped.
std::vector<std::string> Words(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::vector<std::string> words = GetlineFields(text, ' ');
    words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
    return words;
}

std::optional<vellum::SentDate> Expected(std::string_view line) {
    std::vector<std::string> f;
    // Without a comma, six words are needed: the header's name, then day, month, year and time,
    // and one more.
    if (line.find(',') == std::string_view::npos) {
        f = Words(std::string(line));
        if (f.size() < 6) return std::nullopt;
        f.erase(f.begin());  // the header's name
    } else {
        // With a comma, the line must start with "Date:". The day, month, year and time come from
        // the text between the first and second commas.
        if (line.find("Date:") != 0) return std::nullopt;
        const std::vector<std::string> parts = GetlineFields(line, ',');
        if (parts.size() < 2) return std::nullopt;
        f = Words(parts[1]);
        if (f.size() < 4) return std::nullopt;
    }
    vellum::SentDate date;
    // Words {"7", "Mar", "Y", "T"} give "Y/03/07", and with the time "Y/03/07 T".
    date.sentDate = f[2] + "/" + AtLeastTwo(Month(f[1])) + "/" + AtLeastTwo(f[0]);
    date.sentDateTime = date.sentDate + " " + f[3];
    return date;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = vellum::fuzz::Bytes(data, size);
    const std::optional<vellum::SentDate> date = vellum::NormaliseDate(line);
    const std::optional<vellum::SentDate> expected = Expected(line);
    FUZZ_CHECK(date.has_value() == expected.has_value());
    if (date) {
        FUZZ_CHECK(date->sentDate == expected->sentDate);
        FUZZ_CHECK(date->sentDateTime == expected->sentDateTime);
        // The date-time must begin with the date and a blank.
        FUZZ_CHECK(date->sentDateTime.compare(0, date->sentDate.size() + 1, date->sentDate + " ") == 0);
    }
    // MonthNumber of the whole line must agree with the lookup in one string.
    FUZZ_CHECK(vellum::MonthNumber(line) == Month(line));
    return 0;
}
