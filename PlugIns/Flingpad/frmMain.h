// The drop window's logic: start-up and closing, the host attachment, the handling of dropped links,
// Go and the one-second timer. Window events arrive here through the view's Win32 code; the logic talks
// back only through MainView, the settings store and the host contract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DragSettings.h"
#include "FlingpadViews.h"
#include "HostApi.h"
#include "SettingsStore.h"

namespace flingpad {

class frmMain {
public:
    // programFolder: where "Drag.ini" lives, without a trailing backslash.
    frmMain(MainView& view, common::SettingsStore& store, common::HostApiFactory factory, std::wstring programFolder);
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Start-up and closing. Form_Load traps nothing: a host that cannot be reached ends the start.
    void Form_Load();
    void Form_Unload(std::int16_t& Cancel);
    void LoadINIValues();
    void SetOnTop(bool OnTop);
    void InitFTP();
    void CloseFTP();

    // The settings store, offered to the settings dialog.
    void SetINIFileName(const std::wstring& Filename);
    std::wstring GetValue(const std::wstring& KeyName, const common::SettingDefault& DefaultVal = std::monostate{});
    void SetValue(const std::wstring& KeyName, const std::wstring& Value);
    // A Boolean setting as the window and the dialog both read it: the default also for an unconvertible text.
    bool GetBooleanValue(const BooleanSetting& setting);
    std::wstring GetTextValue(const TextSetting& setting);

    // Drops: the three controls hand everything to the window's handler.
    void Form_OLEDragDrop(DropData& Data,
                          std::int32_t& Effect,
                          std::int16_t& Button,
                          std::int16_t& Shift,
                          float& X,
                          float& Y);
    void lblMsg_OLEDragDrop(DropData& Data,
                            std::int32_t& Effect,
                            std::int16_t& Button,
                            std::int16_t& Shift,
                            float& X,
                            float& Y);
    void cmdGo_OLEDragDrop(DropData& Data,
                           std::int32_t& Effect,
                           std::int16_t& Button,
                           std::int16_t& Shift,
                           float& X,
                           float& Y);
    void cmdSettings_OLEDragDrop(DropData& Data,
                                 std::int32_t& Effect,
                                 std::int16_t& Button,
                                 std::int16_t& Shift,
                                 float& X,
                                 float& Y);

    void cmdGo_Click();
    void Timer1_Timer();
    void cmdSettings_Click();

    // Form state.
    bool AutoStart = false;
    std::wstring DownloadDir;
    bool AlwaysOnTop = false;
    bool Connected = false;
    std::unique_ptr<common::HostApi> FtpApi;
    bool TransferPending = false;
    std::int32_t ListenerId = 0;

private:
    // The attached object; a HostError as for any failing call when there is none.
    common::HostApi& Host();
    // ChDir to DownloadDir on the local side; false when the host stayed where it was elsewhere.
    bool EnterDownloadDir();
    void HandleDrop(DropData& Data);

    MainView& view_;
    common::SettingsStore& store_;
    common::HostApiFactory factory_;
    std::wstring programFolder_;
};

}  // namespace flingpad
