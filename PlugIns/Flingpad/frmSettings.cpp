// The settings dialog's procedures; the store reports its own failures, so nothing here traps.
#include "frmSettings.h"

#include "frmMain.h"

namespace flingpad {

namespace {

std::int16_t CheckValue(bool ticked) {
    return ticked ? 1 : 0;
}

std::wstring BooleanText(std::int16_t checkValue) {
    return checkValue == 1 ? L"True" : L"False";
}

}  // namespace

frmSettings::frmSettings(frmMain& owner, SettingsDialogView& view) : owner_(owner), view_(view) {}

void frmSettings::Form_Load() {
    view_.SetAutoStartValue(CheckValue(owner_.GetBooleanValue(kAutoStart)));
    view_.SetAlwaysOnTopValue(CheckValue(owner_.GetBooleanValue(kAlwaysOnTop)));
    view_.SetDownloadDirText(owner_.GetTextValue(kDownloadDir));
    const TwipsSize screen = view_.ScreenSize();
    const TwipsSize size = view_.DialogSize();
    view_.MoveDialogTo(TwipsPoint{screen.width / 2 - size.width / 2, screen.height / 2 - size.height / 2});
}

void frmSettings::cmdOK_Click() {
    owner_.SetValue(kAutoStart.key, BooleanText(view_.AutoStartValue()));
    owner_.SetValue(kAlwaysOnTop.key, BooleanText(view_.AlwaysOnTopValue()));
    // The store gives back at most 1022 characters of a value: a longer text would come back cut, a
    // directory nobody typed. It is not saved; the directory saved before stays.
    const std::wstring downloadDir = view_.DownloadDirText();
    if (!common::SettingsStore::ReadsBackWhole(downloadDir)) {
        view_.ShowMessage(kDownloadDirTooLong);
    } else {
        owner_.SetValue(kDownloadDir.key, downloadDir);
    }
    view_.Close();
}

void frmSettings::cmdCancel_Click() {
    view_.Close();
}

}  // namespace flingpad
