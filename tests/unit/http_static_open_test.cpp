#include <gtest/gtest.h>

#include "http/static_file.hpp"

namespace tw::http {

TEST(StaticOpen, FailuresMapToFixedAnswers) {
    struct Case {
        std::errc error;
        int status;
        std::string_view message;
    };
    const Case cases[] = {
        {std::errc::no_such_file_or_directory, 404, "404 page not found"},
        {std::errc::permission_denied, 403, "403 Forbidden"},
        {std::errc::operation_not_permitted, 403, "403 Forbidden"},
        {std::errc::not_a_directory, 500, "500 Internal Server Error"},
        {std::errc::too_many_files_open, 500, "500 Internal Server Error"},
        {std::errc::io_error, 500, "500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        OpenFailure f = openFailure(std::make_error_code(c.error));
        EXPECT_EQ(f.status, c.status) << int(c.error);
        EXPECT_EQ(f.message, c.message) << int(c.error);
    }
}

}  // namespace tw::http
