#pragma once
// The time a listing was taken, as each of its readers wants it: the
// sysop's terminal, a web page read from anywhere (which needs the offset
// from UTC to mean anything), and a JSON feed (RFC 3339, for Date.parse).

#include <ctime>
#include <string>

namespace cli {

// "2026-12-22 08:41:07", local time.
std::string localTimeText(std::time_t when);

// "2026-12-31 19:26:22 +00:00", local time and its offset from UTC.
std::string timeWithOffsetText(std::time_t when);

// "2026-12-31T19:26:22+00:00", the same for a program.
std::string rfc3339Text(std::time_t when);

// The parts of the two above, for a given local time and offset (seconds
// east of UTC): separator between date and time, between time and offset.
std::string offsetTimeText(const std::tm& local, long offsetSeconds, const char* dateTime,
                           const char* timeOffset);

}  // namespace cli
