// What a failure says to the user, the same in every program: a host error's own description, the text of
// any other exception, and words of its own for running out of memory and for what is not an exception.
//
// How to use (inside a catch block):
//   catch (...) { view.ShowMessage(L"Mirroring failed: " + common::DescribeCurrentException()); }
#pragma once

#include <exception>
#include <string>

namespace common {

// A HostError's description, else the exception's what() read as UTF-8.
std::wstring DescribeException(const std::exception& e);

// The exception being handled, as DescribeException says it; "Out of memory" for std::bad_alloc and
// "Unknown error" for anything else, or for a description that is empty: a failure never reads as nothing.
// Call it only inside a catch block.
std::wstring DescribeCurrentException();

}  // namespace common
