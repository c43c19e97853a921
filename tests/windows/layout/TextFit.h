// What the caption-fit tests of both programs share: measuring each control's caption as the control draws
// it against its client area, and a fixture that checks the run is at the DPI it is meant for.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace layout {

// Every caption of the window's controls that does not fit, one line each; keeps a picture of the window
// in the artifacts folder, named after `name` and the DPI.
std::vector<std::string> Clipped(HWND window, const std::wstring& name);
std::string Lines(const std::vector<std::string>& lines);

class TextFit : public ::testing::Test {
protected:
    void SetUp() override;
    std::wstring folder_;  // a writable folder for the programs' settings files
};

}  // namespace layout
