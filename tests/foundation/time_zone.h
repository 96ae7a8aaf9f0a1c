#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets TZ for the lifetime of the object and restores the previous value afterwards.
class scoped_time_zone {
public:
    explicit scoped_time_zone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~scoped_time_zone() {
        if (previous) {
            setenv("TZ", previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    scoped_time_zone(const scoped_time_zone&) = delete;
    scoped_time_zone& operator=(const scoped_time_zone&) = delete;

private:
    std::optional<std::string> previous;
};

// POSIX zone texts, so the tests need no zone database.
inline constexpr const char* zone_utc = "UTC0";
inline constexpr const char* zone_plus_2 = "XTP-2";
inline constexpr const char* zone_minus_5 = "XTM5";
// One hour ahead in winter, two in summer (last Sunday of March to last Sunday of October).
inline constexpr const char* zone_with_summer_time = "CET-1CEST,M3.5.0,M10.5.0/3";
