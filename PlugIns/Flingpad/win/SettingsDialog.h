// The settings dialog frmSettings on Win32: a modal dialog laid out from its design table, OK as the
// default button and Cancel as the cancel button, implementing the view its logic talks to.
#pragma once

#include <windows.h>

#include "FlingpadViews.h"
#include "WindowHelpers.h"
#include "frmSettings.h"

namespace flingpad {
class frmMain;
}

namespace flingpad::win {

inline constexpr int kLabel1Id = 201;
inline constexpr int kTxtDownloadDirId = 202;
inline constexpr int kChkAutoStartId = 203;
inline constexpr int kChkAlwaysOnTopId = 204;
inline constexpr int kCmdOkId = IDOK;
inline constexpr int kCmdCancelId = IDCANCEL;

class SettingsDialog final : public SettingsDialogView {
public:
    // Shows the dialog modally over owner and returns when it has closed.
    static void ShowModal(HWND owner, frmMain& form) noexcept;

    // SettingsDialogView
    void SetAutoStartValue(std::int16_t value) override;
    std::int16_t AutoStartValue() override;
    void SetAlwaysOnTopValue(std::int16_t value) override;
    std::int16_t AlwaysOnTopValue() override;
    void SetDownloadDirText(const std::wstring& text) override;
    std::wstring DownloadDirText() override;
    TwipsSize DialogSize() override;
    TwipsSize ScreenSize() override;
    void MoveDialogTo(TwipsPoint position) override;
    void ShowMessage(const std::wstring& text) override;
    void Close() override;

private:
    explicit SettingsDialog(frmMain& form) : logic_(form, *this) {}
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) noexcept;
    INT_PTR HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept;
    void OnInitDialog() noexcept;

    frmSettings logic_;
    HWND hwnd_ = nullptr;
    common::win::UniqueFont font_;
    int dpi_ = 96;
};

}  // namespace flingpad::win
