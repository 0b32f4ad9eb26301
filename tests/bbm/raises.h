// Checks that a call ends with the host's error report (code, source line,
// source file, text); the text of a report without one is "".
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/FlashProgAPI.h"

namespace bbmtest {

template <class F>
::testing::AssertionResult RaisesError(F&& f, int code, int line, const std::string& file, const std::string& text) {
    try {
        f();
    } catch (const FlashProgError& e) {
        if (e.Code() == code && e.Line() == line && e.File() == file && e.Text() == text)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "raised (" << e.Code() << ", " << e.Line() << ", \"" << e.File()
                                             << "\", \"" << e.Text() << "\"), expected (" << code << ", " << line
                                             << ", \"" << file << "\", \"" << text << "\")";
    }
    return ::testing::AssertionFailure() << "nothing raised, expected (" << code << ", " << line << ", \"" << file
                                         << "\", \"" << text << "\")";
}

}  // namespace bbmtest
