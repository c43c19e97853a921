// The drop window's procedures. Error handling follows each procedure's own rule: start-up passes host
// errors on, the drop handling shows them, detaching and the timer skip them.
#include "frmMain.h"

#include <utility>

#include "Convert.h"
#include "DropRules.h"
#include "Text.h"

namespace flingpad {

namespace {

constexpr std::int16_t kShowFromFlingpad = 2;

}  // namespace

frmMain::frmMain(MainView& view,
                 common::SettingsStore& store,
                 common::HostApiFactory factory,
                 std::wstring programFolder)
    : view_(view), store_(store), factory_(std::move(factory)), programFolder_(std::move(programFolder)) {}

void frmMain::Form_Load() {
    SetINIFileName(programFolder_ + L"\\" + kIniName);
    LoadINIValues();

    const TwipsSize screen = view_.ScreenSize();
    const TwipsSize size = view_.WindowSize();
    const TwipsPoint centred{screen.width / 2 - size.width / 2, screen.height / 2 - size.height / 2};
    TwipsPoint position{common::TextToSingle(GetValue(kWindowLeftKey, centred.left)).value_or(centred.left),
                        common::TextToSingle(GetValue(kWindowTopKey, centred.top)).value_or(centred.top)};
    // A place saved on a monitor that is gone would hide the window for good; the stored values stay
    // until the next close writes the place the window really has.
    if (!view_.IsOnAnyMonitor(position, size)) {
        position = centred;
    }
    view_.MoveWindowTo(position);

    InitFTP();
}

void frmMain::Form_Unload(std::int16_t& /*Cancel*/) {
    const TwipsPoint position = view_.WindowPosition();
    SetValue(kWindowLeftKey, common::SingleToText(position.left));
    SetValue(kWindowTopKey, common::SingleToText(position.top));
    CloseFTP();
}

void frmMain::LoadINIValues() {
    AutoStart = GetBooleanValue(kAutoStart);
    AlwaysOnTop = GetBooleanValue(kAlwaysOnTop);
    DownloadDir = GetTextValue(kDownloadDir);
    view_.SetGoEnabled(!AutoStart);
    SetOnTop(AlwaysOnTop);
}

void frmMain::SetOnTop(bool OnTop) {
    view_.SetTopmost(OnTop);
}

void frmMain::InitFTP() {
    auto created = factory_();
    if (!created) {
        throw common::HostError(L"Cannot create object");
    }
    FtpApi = std::move(created);
    ListenerId = FtpApi->RegisterEventListener();
    FtpApi->ShowWindow(kShowFromFlingpad);
    Connected = true;
    SetOnTop(AlwaysOnTop);
}

void frmMain::CloseFTP() {
    if (!Connected) {
        return;
    }
    try {
        if (FtpApi) {
            FtpApi->UnregisterEventListener(ListenerId);
        }
    } catch (...) {
        // A host that went away must not keep the window from closing.
    }
    FtpApi.reset();
}

void frmMain::SetINIFileName(const std::wstring& Filename) {
    store_.SetINIFileName(Filename);
}

std::wstring frmMain::GetValue(const std::wstring& KeyName, const common::SettingDefault& DefaultVal) {
    return store_.GetValue(KeyName, DefaultVal);
}

void frmMain::SetValue(const std::wstring& KeyName, const std::wstring& Value) {
    store_.SetValue(KeyName, Value);
}

bool frmMain::GetBooleanValue(const BooleanSetting& setting) {
    return common::TextToBoolean(GetValue(setting.key, setting.defaultValue)).value_or(setting.defaultValue);
}

std::wstring frmMain::GetTextValue(const TextSetting& setting) {
    return GetValue(setting.key, std::wstring(setting.defaultValue));
}

void frmMain::Form_OLEDragDrop(DropData& Data,
                               std::int32_t& /*Effect*/,
                               std::int16_t& /*Button*/,
                               std::int16_t& /*Shift*/,
                               float& /*X*/,
                               float& /*Y*/) {
    // No error may end the program from a drop: whatever escapes the steps is shown like a host error.
    try {
        HandleDrop(Data);
    } catch (const std::exception& e) {
        // A host may quote the link in its error, and it may be any size.
        view_.ShowMessage(L"Flingpad error " + QuoteDropped(DescribeError(e)));
    }
}

void frmMain::HandleDrop(DropData& Data) {
    const bool offersText = Data.Offers(kFormatText);
    const bool offersFileList = Data.Offers(kFormatFileList);
    if (!offersText && !offersFileList) {
        view_.ShowMessage(L"Unknown data format dragged to Flingpad!");
        return;
    }

    if (Connected) {
        // The probe: a host that no longer answers is attached again; a failing attach goes unnoticed
        // here and shows up at the first call below.
        try {
            Host().GetCurrentDir16(static_cast<std::int16_t>(common::SideLocal));
        } catch (...) {
            try {
                InitFTP();
            } catch (...) {
            }
        }
    } else {
        InitFTP();
    }

    if (!offersText) {
        return;  // a list of files is accepted and ignored
    }
    std::wstring link = common::TrimSpaces(Data.Text());
    std::wstring hostName;
    std::int32_t port = 0;
    std::wstring user;
    std::wstring password;
    std::wstring directory;
    std::wstring fileName;
    const std::int32_t result = Host().SeparateURLComponents(link, hostName, port, user, password, directory, fileName);
    if (result != 0) {
        view_.ShowMessage(L"Couldn't parse dropped URL: " + QuoteDropped(link));
        return;
    }
    if (port == 80 || port == 8080) {
        view_.ShowMessage(L"Tossbox! can only handle FTP downloads");
        return;
    }
    if (!EnterDownloadDir()) {
        view_.ShowMessage(L"Couldn't enter the download directory " + DownloadDir +
                          L" - the link was not added. Check the download directory in the settings (...).");
        return;
    }
    Host().AddUrlToQueue(common::SideUrl, link, common::QueueReserved, common::QueueReserved);
    view_.Beep();
    view_.SetLabelText(L"File Added");
    if (AutoStart) {
        cmdGo_Click();
    }
}

bool frmMain::EnterDownloadDir() {
    auto& host = Host();
    const auto side = static_cast<std::int16_t>(common::SideLocal);
    const std::wstring before = host.GetCurrentDir16(side);
    host.ChDir(side, DownloadDir);
    const std::wstring after = host.GetCurrentDir16(side);
    // The host reports a directory it cannot enter only by staying where it was; that is fine when
    // where it was is the download directory already.
    return after != before || SameDirectory(after, DownloadDir);
}

common::HostApi& frmMain::Host() {
    if (!FtpApi) {
        throw common::HostError(L"Object variable or With block variable not set");
    }
    return *FtpApi;
}

void frmMain::lblMsg_OLEDragDrop(DropData& Data,
                                 std::int32_t& Effect,
                                 std::int16_t& Button,
                                 std::int16_t& Shift,
                                 float& X,
                                 float& Y) {
    Form_OLEDragDrop(Data, Effect, Button, Shift, X, Y);
}

void frmMain::cmdGo_OLEDragDrop(DropData& Data,
                                std::int32_t& Effect,
                                std::int16_t& Button,
                                std::int16_t& Shift,
                                float& X,
                                float& Y) {
    Form_OLEDragDrop(Data, Effect, Button, Shift, X, Y);
}

void frmMain::cmdSettings_OLEDragDrop(DropData& Data,
                                      std::int32_t& Effect,
                                      std::int16_t& Button,
                                      std::int16_t& Shift,
                                      float& X,
                                      float& Y) {
    Form_OLEDragDrop(Data, Effect, Button, Shift, X, Y);
}

void frmMain::cmdGo_Click() {
    if (Connected) {
        view_.SetLabelText(L"Started");
        TransferPending = true;
    } else {
        view_.ShowMessage(
            L"Drag FTP download links from browser to this window and then start download by clicking this button.");
    }
}

void frmMain::Timer1_Timer() {
    if (!TransferPending) {
        return;
    }
    TransferPending = false;
    try {
        if (FtpApi) {
            FtpApi->TransferQueue();
        }
    } catch (...) {
        // Not reported and not retried: the next Go or automatic start asks again.
    }
}

void frmMain::cmdSettings_Click() {
    SetOnTop(false);
    view_.ShowSettingsDialog();
    LoadINIValues();
}

}  // namespace flingpad
