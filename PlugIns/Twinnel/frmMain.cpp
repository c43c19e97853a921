// The mirror run from the click to the beep, attaching to and detaching from the host, and the log.
#include "frmMain.h"

#include <exception>
#include <new>
#include <utility>

#include "Failure.h"
#include "MirrorRules.h"
#include "Text.h"

namespace twinnel {

namespace {

// Thrown at the run's next host call once the user has pressed Exit or closed the window; the run's trap
// ends it without a message.
struct RunCancelled {};

}  // namespace

frmMain::frmMain(MirrorView& view,
                 common::HostApiFactory hostFactory,
                 common::ProfileFile& profile,
                 common::CodePage& codePage,
                 common::SecretProtector& protector,
                 std::wstring programFolder)
    : Settings(profile, codePage, [&view](const std::wstring& text) { view.ShowMessage(text); }),
      view_(view),
      hostFactory_(std::move(hostFactory)),
      protector_(protector),
      programFolder_(std::move(programFolder)) {}

frmMain::~frmMain() = default;

common::HostApi& frmMain::Host() {
    if (running_) {
        view_.HandlePendingInput();
        if (pendingClose_ != PendingClose::None) {
            throw RunCancelled{};
        }
    }
    if (!FtpApi) {
        throw common::HostError(L"Not attached to Quorvel");
    }
    return *FtpApi;
}

void frmMain::LogMsg(const std::wstring& Msg) {
    view_.AppendLog(Msg);
}

bool frmMain::InitFTP() {
    try {
        FtpApi = hostFactory_();  // a failed creation keeps the reference held before
        ListenerId = FtpApi->RegisterEventListener();
        FtpApi->ShowWindow(1);
        LogMsg(L"Quorvel initialized");
        return true;
    } catch (...) {
        view_.ShowMessage(L"Quorvel Initialize failed: " + common::DescribeCurrentException());
        return false;
    }
}

void frmMain::CloseFTP() {
    // Each step on its own: a host that is gone or was never attached must not stop the rest. The object
    // is used directly: a cancelled run still detaches.
    if (FtpApi) {
        try {
            FtpApi->UnregisterEventListener(ListenerId);
        } catch (...) {
        }
        try {
            FtpApi->ExitApp();
        } catch (...) {
        }
    }
    FtpApi.reset();
    LogMsg(L"Quorvel resources freed");
}

void frmMain::cmdTwinnel_Click() {
    // Host calls may pump messages: a click that arrives during a run must not start a second one.
    if (running_ || unloaded_) {
        return;
    }
    running_ = true;
    view_.SetRunButtonEnabled(false);
    dateCache_.clear();
    try {
        MirrorRun();
    } catch (const RunCancelled&) {
        // The user is leaving: nothing more is queued or transferred, the host is let go, the window closes.
        LogMsg(L"Mirroring cancelled");
        CloseFTP();
    } catch (...) {
        // Whatever failed (a host call, a conversion, the walk, a host that went away, transfers the host
        // reports as failed), the user learns why, the log keeps it, the host is let go and the window stays
        // usable.
        const std::wstring message = L"Mirroring failed: " + common::DescribeCurrentException();
        LogMsg(message);
        view_.ShowMessage(message);
        CloseFTP();
    }
    running_ = false;
    view_.SetRunButtonEnabled(true);

    const auto pending = std::exchange(pendingClose_, PendingClose::None);
    if (pending == PendingClose::Exit) {
        cmdExit_Click();
    } else if (pending == PendingClose::CloseBox) {
        Unload();
    }
}

void frmMain::MirrorRun() {
    if (!InitFTP()) {
        view_.ShowMessage(L"Mirroring failed.");
        return;
    }

    std::wstring hostName = common::TrimSpaces(view_.GetText(TextField::HostName));
    const std::optional<std::int32_t> port = ParsePort(common::TrimSpaces(view_.GetText(TextField::Port)));
    std::wstring userName = common::TrimSpaces(view_.GetText(TextField::UserName));
    std::wstring password = common::TrimSpaces(view_.GetText(TextField::Password));
    std::wstring localDir = common::TrimSpaces(view_.GetText(TextField::LocalDir));
    std::wstring remoteDir = common::TrimSpaces(view_.GetText(TextField::RemoteDir));
    const bool recursive = view_.GetCheck(CheckField::Recursive) == kChecked;
    const std::int32_t src = view_.GetLocalToRemote() ? common::SideLocal : common::SideRemote;

    // A port that is not a whole number in 1..65535 is refused like an empty field.
    if (hostName.empty() || !port || userName.empty() || password.empty()) {
        view_.ShowMessage(L"You must fill in all fields before starting mirroring.");
        CloseFTP();
        return;
    }

    view_.ClearLog();

    std::int32_t portValue = *port;
    if (Host().ConnectEx(hostName, portValue, userName, password) != 0) {
        view_.ShowMessage(L"Connect to remote server failed.");
        CloseFTP();
        return;
    }

    // A root that cannot be entered would have the walk work wherever the host happens to stand: sending an
    // unrelated folder to the server, or filling one with the remote tree. An empty or relative local root
    // means just that, so it is refused too; an empty remote root is the login directory.
    if (!EnterRoot(static_cast<std::int16_t>(common::SideLocal), localDir) ||
        !EnterRoot(static_cast<std::int16_t>(common::SideRemote), remoteDir)) {
        CloseFTP();
        return;
    }
    Host().ClearQueue();

    CopyAllFilesInDir(src, L"", recursive);

    if (Host().GetQueueItemCount() != 0) {
        LogMsg(L"Actual file transfer...");
        view_.FlushLog();
        Host().TransferQueue();
        LogMsg(L"...done");
    }

    CloseFTP();
    view_.Beep();
}

bool frmMain::EnterRoot(std::int16_t side, const std::wstring& path) {
    std::wstring asked = path;
    if (path.empty() && side == common::SideRemote) {
        Host().ChDir(side, asked);  // the host stays in the login directory
        return true;
    }
    // A local root that is empty or relative means wherever the host happens to be, never what a user means.
    if (side == common::SideRemote || IsAbsoluteLocalPath(path)) {
        std::int32_t sideRef = side;
        const std::wstring before = Host().GetCurrentDir(sideRef);
        Host().ChDir(side, asked);
        const std::wstring after = Host().GetCurrentDir(sideRef);
        // A ChDir that fails leaves the side where it was; one that was not needed does too.
        if (after != before || SameDirectory(side, after, path)) {
            return true;
        }
    }
    const std::wstring message = std::wstring(L"Cannot enter the ") +
                                 (side == common::SideLocal ? L"local" : L"remote") + L" directory '" + path + L"'.";
    LogMsg(message);
    view_.ShowMessage(message);
    return false;
}

void frmMain::cmdExit_Click() {
    if (unloaded_) {
        return;
    }
    if (running_) {
        pendingClose_ = PendingClose::Exit;  // the run ends at its next host call, then Exit goes on
        return;
    }
    CloseFTP();
    Unload();
}

void frmMain::RequestClose() {
    if (unloaded_) {
        return;
    }
    if (running_) {
        if (pendingClose_ == PendingClose::None) {
            pendingClose_ = PendingClose::CloseBox;
        }
        return;
    }
    Unload();
}

void frmMain::Unload() {
    unloaded_ = true;
    Form_Unload();
    view_.Close();
}

}  // namespace twinnel
