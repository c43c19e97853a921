// Acting while code under test holds the thread in a modal loop of its own (a dialog, a message box).
#pragma once

#include <functional>

namespace testsupport {

// Runs action from the thread's message loop, e.g. inside a modal dialog or message box the code under test
// is about to open. Call before the code that blocks; actions run in the order they were asked for.
void RunFromMessageLoop(std::function<void()> action);

}  // namespace testsupport
