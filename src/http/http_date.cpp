/*
 * Writes times as fixed-width HTTP dates and reads them back from three accepted spellings. Each
 * spelling has its own function, which runs a fresh Scanner over the whole text and passes the
 * numbers it found to build for range checks and conversion to UTC seconds. parseHttpDate returns
 * the first result that succeeds. A weekday must be a known name, but it is not compared with the
 * date.
 */
#include "http/http_date.hpp"

#include <array>

namespace tw::http {

namespace {

using namespace std::chrono;

// Sunday comes first because httpDate indexes this with weekday::c_encoding(), where Sunday is 0.
constexpr std::array<std::string_view, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
// Indexes run from 0 and calendar months from 1, so formatting subtracts 1 and parsing adds it.
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void twoDigits(std::string& out, unsigned v) {
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
}

// A cursor over the text; every step fails the parse by returning false.
class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}
    bool literal(std::string_view lit) {
        if (s_.substr(0, lit.size()) != lit) return false;
        s_.remove_prefix(lit.size());
        return true;
    }
    // Exactly n digits (n ≥ 1), or between 1 and n digits when !fixed.
    bool number(int n, bool fixed, int& out) {
        // The text is consumed only on success, but out is overwritten even when the step fails.
        // With n = 2 and not fixed, "6 " gives 6 and leaves the space.
        int count = 0;
        out = 0;
        while (count < n && count < int(s_.size()) && s_[count] >= '0' && s_[count] <= '9') {
            out = out * 10 + (s_[count] - '0');
            ++count;
        }
        if (count == 0 || (fixed && count != n)) return false;
        s_.remove_prefix(std::size_t(count));
        return true;
    }
    // No name in these tables is the beginning of another in the same table, so the first match is
    // the only one.
    template <std::size_t N>
    bool oneOf(const std::array<std::string_view, N>& names, int& index) {
        for (std::size_t i = 0; i < N; ++i)
            if (literal(names[i])) {
                index = int(i);
                return true;
            }
        return false;
    }
    bool done() const { return s_.empty(); }

  private:
    std::string_view s_;
};

bool clock(Scanner& sc, int& h, int& m, int& s) {
    return sc.number(2, true, h) && sc.literal(":") && sc.number(2, true, m) && sc.literal(":") &&
           sc.number(2, true, s);
}

// The numbers come from digits alone and cannot be negative, so upper bounds are enough for the
// time. ok() refuses dates such as 30 February or day 0; a leap second written as 60 is refused
// too.
std::optional<sys_seconds> build(int y, int mon, int d, int h, int m, int s) {
    year_month_day ymd{year{y}, month{unsigned(mon)}, day{unsigned(d)}};
    if (!ymd.ok() || h > 23 || m > 59 || s > 59) return std::nullopt;
    return sys_days{ymd} + hours{h} + minutes{m} + seconds{s};
}

std::optional<sys_seconds> imfFixdate(std::string_view text) {
    Scanner sc(text);
    int wd, d, mon, y, h, m, s;
    if (!sc.oneOf(kDays, wd) || !sc.literal(", ") || !sc.number(2, true, d) || !sc.literal(" ") ||
        !sc.oneOf(kMonths, mon) || !sc.literal(" ") || !sc.number(4, true, y) || !sc.literal(" ") ||
        !clock(sc, h, m, s) || !sc.literal(" GMT") || !sc.done())
        return std::nullopt;
    return build(y, mon + 1, d, h, m, s);
}

std::optional<sys_seconds> rfc850(std::string_view text) {
    Scanner sc(text);
    int wd, d, mon, y, h, m, s;
    if (!sc.oneOf(kLongDays, wd) || !sc.literal(", ") || !sc.number(2, true, d) ||
        !sc.literal("-") || !sc.oneOf(kMonths, mon) || !sc.literal("-") || !sc.number(2, true, y) ||
        !sc.literal(" ") || !clock(sc, h, m, s) || !sc.literal(" "))
        return std::nullopt;
    if (!(sc.literal("GMT") || sc.literal("UTC")) || !sc.done()) return std::nullopt;
    // Two-digit years: 69..99 are the 1900s, the rest this century.
    return build(y >= 69 ? 1900 + y : 2000 + y, mon + 1, d, h, m, s);
}

std::optional<sys_seconds> asctime(std::string_view text) {
    Scanner sc(text);
    int wd, d, mon, y, h, m, s;
    if (!sc.oneOf(kDays, wd) || !sc.literal(" ") || !sc.oneOf(kMonths, mon) || !sc.literal(" "))
        return std::nullopt;
    (void)sc.literal(" ");  // a one-digit day is padded with a space
    // After the optional pad, "Nov  6" and "Nov 16" both reach this point at the first digit. The
    // year comes last and no zone is named; the time is taken as UTC.
    if (!sc.number(2, false, d) || !sc.literal(" ") || !clock(sc, h, m, s) || !sc.literal(" ") ||
        !sc.number(4, true, y) || !sc.done())
        return std::nullopt;
    return build(y, mon + 1, d, h, m, s);
}

}  // namespace

std::string httpDate(FileTime t) {
    // floor rounds towards the past, also before 1970, which keeps the time of day from going
    // negative: half a second before the epoch becomes 23:59:59 on 31 December 1969.
    auto secs = floor<seconds>(t);
    auto dayPoint = floor<days>(secs);
    year_month_day ymd{dayPoint};
    hh_mm_ss<seconds> tod{secs - dayPoint};
    std::string out;
    // The length of every result, since each field has a fixed width.
    out.reserve(29);
    out += kDays[weekday{dayPoint}.c_encoding()];
    out += ", ";
    twoDigits(out, unsigned(ymd.day()));
    out += ' ';
    out += kMonths[unsigned(ymd.month()) - 1];
    out += ' ';
    int y = int(ymd.year());
    // Keeps the year to four digits, as twoDigits would silently drop higher ones. Only the year
    // is clamped; weekday, day and month stay those of the real date.
    if (y < 0 || y > 9999) y = y < 0 ? 0 : 9999;
    twoDigits(out, unsigned(y / 100));
    twoDigits(out, unsigned(y % 100));
    out += ' ';
    twoDigits(out, unsigned(tod.hours().count()));
    out += ':';
    twoDigits(out, unsigned(tod.minutes().count()));
    out += ':';
    twoDigits(out, unsigned(tod.seconds().count()));
    out += " GMT";
    return out;
}

// The order does not change the result: after the short day name the first form needs a comma and
// the last a space, while the second needs the full name.
std::optional<sys_seconds> parseHttpDate(std::string_view text) {
    if (auto t = imfFixdate(text)) return t;
    if (auto t = rfc850(text)) return t;
    return asctime(text);
}

}  // namespace tw::http
