// The tests' one way of catching the host's error report (FlashProgError).
//
//   Raised(fn)          runs fn; answers the error it raised, or an error of
//                       code 0 when it raised none.
//   Raised(rig, fn)     runs fn, which must raise through rig.host (a host
//                       that records its errors: Errors()); answers the
//                       host's last error record, and fails the test when
//                       none was added.
//   RaisesError(fn, code, line, file, text)
//                       an assertion: fn raised exactly this report.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "platform/FlashProgAPI.h"

namespace testsupport {

template <class F>
FlashProgError Raised(F&& f) {
    try {
        f();
    } catch (const FlashProgError& e) {
        return e;
    }
    return FlashProgError(0, 0, "", "");
}

template <class Rig, class Fn>
auto Raised(Rig& r, Fn&& fn) -> std::decay_t<decltype(r.host.Errors().back())> {
    using Record = std::decay_t<decltype(r.host.Errors().back())>;
    const size_t before = r.host.Errors().size();
    try {
        fn();
    } catch (const FlashProgError&) {
    }
    if (r.host.Errors().size() == before) {
        ADD_FAILURE() << "no error raised";
        return Record{0, 0, "", ""};
    }
    return r.host.Errors().back();
}

template <class F>
::testing::AssertionResult RaisesError(F&& f, int code, int line, const std::string& file, const std::string& text) {
    const FlashProgError e = Raised(std::forward<F>(f));
    if (e.Code() == 0 && e.Line() == 0 && e.File().empty() && e.Text().empty())
        return ::testing::AssertionFailure()
               << "nothing raised, expected (" << code << ", " << line << ", \"" << file << "\", \"" << text << "\")";
    if (e.Code() == code && e.Line() == line && e.File() == file && e.Text() == text)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised (" << e.Code() << ", " << e.Line() << ", \"" << e.File() << "\", \""
                                         << e.Text() << "\"), expected (" << code << ", " << line << ", \"" << file
                                         << "\", \"" << text << "\")";
}

}  // namespace testsupport
