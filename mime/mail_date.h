// The Date header of a message (RFC 5322 date-time) in the document's numeric forms, in the
// header's own zone.
#pragma once
#include <optional>
#include <string_view>

#include "util/date.h"

namespace vellum {

// Reads "[Day,] D Mon YYYY HH:MM[:SS] [zone]" with blanks and comments anywhere between the
// items, a missing weekday or seconds, and any zone (obsolete names included, or none). Two-digit
// years 00-49 are 20xx and 50-99 19xx, three-digit ones count from 1900. Nothing when the value is
// not such a date or names no real day and time.
std::optional<SentDate> ParseMailDate(std::string_view value);

}  // namespace vellum
