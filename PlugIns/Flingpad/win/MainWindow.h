// The drop window frmMain on Win32: lays out its controls from the design table, registers the window and
// each control as a drop target, runs the one-second timer, and implements the view its logic talks to.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ComHelpers.h"
#include "WindowSupport.h"
#include "frmMain.h"

namespace flingpad::win {

inline constexpr int kIconId = 1;
inline constexpr int kLblMsgId = 101;
inline constexpr int kCmdGoId = 102;
inline constexpr int kCmdSettingsId = 103;
inline constexpr wchar_t kMainWindowClass[] = L"FlingpadDropWindow";

class MainWindow final : public common::win::BaseWindow<MainWindow>, public MainView {
public:
    MainWindow(common::SettingsStore& settings, common::HostApiFactory factory, std::wstring programFolder);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window hidden and runs Form_Load. When start-up fails, shows the error's description,
    // destroys the window and returns false: the window is never shown.
    bool Create(HINSTANCE instance) noexcept;
    // Ends the thread's message loop when the window is gone (the program's own window does; tests don't).
    void QuitOnDestroy(bool quit) noexcept { quitOnDestroy_ = quit; }

    frmMain& Form() noexcept { return form_; }
    LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept;

    // MainView
    void SetLabelText(const std::wstring& text) override;
    void SetGoEnabled(bool enabled) override;
    void SetTopmost(bool onTop) override;
    TwipsPoint WindowPosition() override;
    void MoveWindowTo(TwipsPoint position) override;
    TwipsSize WindowSize() override;
    TwipsSize ScreenSize() override;
    bool IsOnAnyMonitor(TwipsPoint position, TwipsSize size) override;
    void ShowMessage(const std::wstring& text) override;
    void Beep() override;
    void ShowSettingsDialog() override;

private:
    void OnCreate() noexcept;
    void OnDestroy() noexcept;
    void OnDrop(int controlId, HWND target, IDataObject* data, DWORD keyState, POINTL point) noexcept;
    void FitLabel() noexcept;

    frmMain form_;
    int dpi_ = 96;
    common::win::UniqueFont font_;
    HWND lblMsg_ = nullptr;
    HWND cmdGo_ = nullptr;
    HWND cmdSettings_ = nullptr;
    std::vector<HWND> dropWindows_;
    bool quitOnDestroy_ = false;
};

}  // namespace flingpad::win
