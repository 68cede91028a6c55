// strftime's common conversions with English names, independent of the locale.
#include "shared/dos/clock.h"

#include <array>
#include <cstdio>

namespace marl {

namespace {

// Indexed by tm_wday, which counts from 0 for Sunday.
constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
// Indexed by tm_mon, which counts from 0 for January.
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Out-of-range fields give "?" rather than reading outside the tables.
std::string_view day_name(int wday) {
    return (wday >= 0 && wday < 7) ? kDayNames[static_cast<std::size_t>(wday)] : "?";
}
std::string_view month_name(int mon) {
    return (mon >= 0 && mon < 12) ? kMonthNames[static_cast<std::size_t>(mon)] : "?";
}

// Pads to at least the given width and never cuts: 7 with width 2 gives "07" or " 7", while 123
// stays "123". The buffer holds the longest 64-bit number with its sign, given the small widths
// used here.
void append_number(std::string& out, long value, int width, char pad) {
    char buffer[24];
    const int n = pad == '0' ? std::snprintf(buffer, sizeof buffer, "%0*ld", width, value)
                             : std::snprintf(buffer, sizeof buffer, "%*ld", width, value);
    out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

// Walks the format once, copying plain characters and replacing each '%' pair from the fields of
// tm. The fields are taken as they are, without normalizing them or working out the weekday from
// the date.
std::string format_time(std::string_view format, const std::tm& tm) {
    std::string out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A '%' as the last character has no conversion after it and is copied, which also keeps
        // the next step from reading past the end.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char conversion = format[++i];
        switch (conversion) {
            case 'a': out += day_name(tm.tm_wday).substr(0, 3); break;
            case 'A': out += day_name(tm.tm_wday); break;
            case 'b': out += month_name(tm.tm_mon).substr(0, 3); break;
            case 'B': out += month_name(tm.tm_mon); break;
            case 'd': append_number(out, tm.tm_mday, 2, '0'); break;
            case 'e': append_number(out, tm.tm_mday, 2, ' '); break;
            case 'H': append_number(out, tm.tm_hour, 2, '0'); break;
            // The 12-hour clock has no hour 0: both 0 and 12 give 12, and 13 gives 01.
            case 'I': append_number(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, 2, '0'); break;
            case 'M': append_number(out, tm.tm_min, 2, '0'); break;
            case 'S': append_number(out, tm.tm_sec, 2, '0'); break;
            case 'p': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
            // The second remainder keeps years before 0 in range: year -1 gives -1, then 99.
            case 'y': append_number(out, ((tm.tm_year + 1900) % 100 + 100) % 100, 2, '0'); break;
            // The long constant makes the sum a long, matching the number helper.
            case 'Y': append_number(out, tm.tm_year + 1900L, 1, '0'); break;
            case 'm': append_number(out, tm.tm_mon + 1, 2, '0'); break;
            // tm_yday counts from 0, so January 1 is 001.
            case 'j': append_number(out, tm.tm_yday + 1, 3, '0'); break;
            // Without a zone name the conversion adds nothing.
            case 'Z': if (tm.tm_zone != nullptr) out += tm.tm_zone; break;
            case '%': out += '%'; break;
            // An unknown conversion stays in the text as written, percent sign included.
            default:
                out += '%';
                out += conversion;
                break;
        }
    }
    return out;
}

}  // namespace marl
