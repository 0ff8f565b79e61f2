// Date-time text for logs and file names, checked at fixed instants in UTC and for its
// shape at the current time.
#include "engine/io/date_time.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace eng;

// True when text has shape's layout, '9' standing for any digit.
static bool has_shape(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '9' ? !std::isdigit((unsigned char)text[i]) : text[i] != shape[i]) return false;
    return true;
}

TEST(DateTime, LocalTextForms) {
    ScopedEnv tz("TZ", "UTC");
    tzset();
    EXPECT_EQ(datetime_string(0), "1970-01-01T00:00:00");
    EXPECT_EQ(datetime_string(1798679923), "2026-12-31T01:18:43");
    EXPECT_EQ(datetime_file_string(1798679923), "2026-12-31_01-18-43");
    EXPECT_TRUE(has_shape(datetime_string(), "9999-99-99T99:99:99"));
    EXPECT_TRUE(has_shape(datetime_file_string(), "9999-99-99_99-99-99"));
    EXPECT_GT(unix_time(), 1.7e9);
}
