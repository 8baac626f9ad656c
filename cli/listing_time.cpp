#include "cli/listing_time.h"

#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
long daysFromCivil(long year, long month, long day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yearOfEra = year - era * 400;
  const long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

long secondsOf(const std::tm& t) {
  return daysFromCivil(t.tm_year + 1900L, t.tm_mon + 1L, t.tm_mday) * 86400 + t.tm_hour * 3600L +
         t.tm_min * 60L + t.tm_sec;
}

// Worked out from the two broken-down times rather than strftime's %z,
// which some C runtimes (Windows') fill with the zone's name.
std::string withOffset(std::time_t when, const char* dateTime, const char* timeOffset) {
  const std::tm* local = std::localtime(&when);
  if (local == nullptr) return "";
  const std::tm localCopy = *local;
  const std::tm* utc = std::gmtime(&when);
  if (utc == nullptr) return "";
  return offsetTimeText(localCopy, secondsOf(localCopy) - secondsOf(*utc), dateTime, timeOffset);
}

}  // namespace

std::string localTimeText(std::time_t when) {
  char text[32] = "";
  if (const std::tm* local = std::localtime(&when))
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

std::string timeWithOffsetText(std::time_t when) { return withOffset(when, " ", " "); }

std::string rfc3339Text(std::time_t when) { return withOffset(when, "T", ""); }

std::string offsetTimeText(const std::tm& local, long offsetSeconds, const char* dateTime,
                           const char* timeOffset) {
  const long minutes = std::labs(offsetSeconds) / 60;
  char text[64] = "";
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%s%02d:%02d:%02d%s%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, dateTime, local.tm_hour,
                local.tm_min, local.tm_sec, timeOffset, offsetSeconds < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

}  // namespace cli
