// The one boundary between the programs' C++ and Windows: window and dialog procedures, COM methods and
// every other noexcept entry point run their work through Guard, so that no exception ever reaches code
// that cannot take one.
//
// How to use:
//   Guard([&] { form_.cmdGo_Click(); }, [&] { ShowMessage(common::DescribeCurrentException()); });
//   if (!GuardStep([&] { form_.Form_Load(); }, [] { ... })) ...   // did the step run to its end?
//   return Guard([&] { return DoWork(); }, [] { return E_UNEXPECTED; });   // a COM method
//   return GuardHresult([&] { ...; return S_OK; });                          // the same, with the usual codes
// onFailure runs inside the catch block, so common::DescribeCurrentException() describes what was thrown.
// When onFailure throws too, the result is value-initialized (0, FALSE, nullptr).
#pragma once

#include <windows.h>

#include <new>
#include <type_traits>
#include <utility>

namespace common::win {

template <typename Body, typename OnFailure>
auto Guard(Body&& body, OnFailure&& onFailure) noexcept -> std::invoke_result_t<Body> {
    using Result = std::invoke_result_t<Body>;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        try {
            return std::forward<OnFailure>(onFailure)();
        } catch (...) {
            if constexpr (!std::is_void_v<Result>) {
                return Result{};
            }
        }
    }
}

// Runs a step that returns nothing: true when it ran to its end; otherwise onFailure runs inside the catch
// block and the result is false.
template <typename Body, typename OnFailure>
bool GuardStep(Body&& body, OnFailure&& onFailure) noexcept {
    return Guard(
        [&] {
            std::forward<Body>(body)();
            return true;
        },
        [&] {
            std::forward<OnFailure>(onFailure)();
            return false;
        });
}

// Runs a COM method's body: E_OUTOFMEMORY when it runs out of memory, E_UNEXPECTED for anything else thrown.
template <typename Body>
HRESULT GuardHresult(Body&& body) noexcept {
    return Guard(std::forward<Body>(body), [] {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    });
}

}  // namespace common::win
