// The settings dialog's logic: fills its controls from "Drag.ini" and writes them back on OK, reading and
// writing only through the drop window's settings operations.
#pragma once

#include "FlingpadViews.h"

namespace flingpad {

class frmMain;

// Shown by OK when the download directory is too long for the settings file.
inline constexpr wchar_t kDownloadDirTooLong[] =
    L"The download directory is too long to be saved: the one saved before is kept.";

class frmSettings {
public:
    frmSettings(frmMain& owner, SettingsDialogView& view);

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    frmMain& owner_;
    SettingsDialogView& view_;
};

}  // namespace flingpad
