// The mirror window frmMain on Win32: its controls laid out from the design table in twips at the screen's
// real DPI, the view the portable logic drives, and the translation of window messages into its events.
//
// How to use:
//   twinnel::win::MirrorWindow window(hostFactory, profile, codePage, protector, programFolder);
//   if (window.Create(instance, SW_SHOWNORMAL)) common::win::RunDialogStyleLoop(window.hwnd());
// Create restores the fields from the settings file before the window shows; closing the window saves them
// and ends the message loop.
#pragma once

#include "WindowsNoCopyFileMacro.h"

#include <string>

#include "MirrorView.h"
#include "WindowHelpers.h"
#include "frmMain.h"

namespace twinnel::win {

inline constexpr wchar_t kWindowClass[] = L"TwinnelMirrorWindow";
inline constexpr wchar_t kCaption[] = L"Quorvel - Twinnel!";
inline constexpr wchar_t kProgramTitle[] = L"Twinnel";
inline constexpr int kIconId = 1;

// The design of the window in twips: client area and where its top-left corner opens on the screen.
inline constexpr int kClientWidthTwips = 6510;
inline constexpr int kClientHeightTwips = 7845;
inline constexpr int kClientLeftTwips = 1815;
inline constexpr int kClientTopTwips = 1875;

class MirrorWindow final : public common::win::BaseWindow<MirrorWindow>, public MirrorView {
public:
    MirrorWindow(common::HostApiFactory hostFactory,
                 common::ProfileFile& profile,
                 common::CodePage& codePage,
                 common::SecretProtector& protector,
                 std::wstring programFolder);
    ~MirrorWindow() override;
    MirrorWindow(const MirrorWindow&) = delete;
    MirrorWindow& operator=(const MirrorWindow&) = delete;

    // Creates the window and its controls, restores the fields (Form_Load) and shows it.
    [[nodiscard]] bool Create(HINSTANCE instance, int showCommand) noexcept;
    frmMain& Form() noexcept { return form_; }

    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept;

    // MirrorView
    std::wstring GetText(TextField field) override;
    void SetText(TextField field, const std::wstring& text) override;
    bool GetLocalToRemote() override;
    void SetLocalToRemote(bool localToRemote) override;
    int GetCheck(CheckField field) override;
    void SetCheck(CheckField field, int value) override;
    void AppendLog(const std::wstring& line) override;
    void ClearLog() override;
    void FlushLog() override;
    void ShowMessage(const std::wstring& text) override;
    void Beep() override;
    void SetRunButtonEnabled(bool enabled) override;
    void HandlePendingInput() override;
    void Close() override;

private:
    void CreateControls() noexcept;
    void OnCommand(int id, int code) noexcept;
    HWND Item(int id) const noexcept { return GetDlgItem(hwnd(), id); }

    frmMain form_;
    int dpi_ = 96;
    common::win::UniqueFont labelFont_;
    common::win::UniqueFont headingFont_;
    HWND focusBeforeRun_ = nullptr;
    common::win::ThrottledList log_;  // lstMsg
    DWORD lastInputCheck_ = 0;        // GetTickCount() of the last time a run looked for the user's input
    HWND focusOnDeactivate_ = nullptr;
};

}  // namespace twinnel::win
