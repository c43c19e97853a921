// The mirror window's logic: the run, the directory walk, the transfer decision and the saved fields,
// driving the host through its automation contract and the window through MirrorView.
//
// How to use:
//   twinnel::frmMain form(view, hostFactory, profileFile, codePage, protector, programFolder);
//   form.Form_Load();                 // before the window is shown
//   form.cmdTwinnel_Click();          // "Mirror NOW!" (and Enter)
//   form.cmdExit_Click();             // "Exit" (and Esc)
//   form.RequestClose();              // the close box
// "Exit" and the close box during a run cancel it at its next host call; the window closes once the run
// has detached.
// Nothing here includes <windows.h>; the names below would clash with its macros (CopyFile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "FileClass.h"
#include "HostApi.h"
#include "MirrorView.h"
#include "SecretProtector.h"
#include "SettingsStore.h"

namespace twinnel {

class DestinationListing;

inline constexpr wchar_t kSettingsFileName[] = L"Mirror.Ini";
inline constexpr wchar_t kDefaultHostName[] = L"ftp.example.com";
inline constexpr wchar_t kDefaultPassword[] = L"anonymous@example.com";
// Shown on closing when the password is too long for the settings file; the one saved before stays.
inline constexpr wchar_t kPasswordTooLong[] = L"The password is too long to be saved: the one saved before is kept.";

class frmMain {
public:
    frmMain(MirrorView& view,
            common::HostApiFactory hostFactory,
            common::ProfileFile& profile,
            common::CodePage& codePage,
            common::SecretProtector& protector,
            std::wstring programFolder);
    ~frmMain();
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Window events.
    void Form_Load();
    void Form_Unload();
    void cmdTwinnel_Click();
    void cmdExit_Click();
    // The close box. During a run it cancels the run; the window closes when the run has let the host go,
    // since the run's calls are still on the stack.
    void RequestClose();

    bool IsUnloaded() const { return unloaded_; }

    bool InitFTP();
    void CloseFTP();
    void LogMsg(const std::wstring& Msg);

    // One level of the walk. Returns true when it left both sides inside ChDirTo, so that the caller has to
    // step both back up; false when it entered nothing or has already put both sides back where they were.
    bool CopyAllFilesInDir(std::int32_t Src, const std::wstring& ChDirTo, bool Recursive);
    // The decision on one file, reading the destination listing for itself.
    void CopyFile(std::int32_t Src, const FileClass& SrcFile);
    double DateStr2Date(const std::wstring& DateStr);

    std::unique_ptr<common::HostApi> FtpApi;  // empty when nothing is attached
    std::int32_t ListenerId = 0;
    common::SettingsStore Settings;  // holds IniFileName

    // How deep the walk goes below the source root. A tree deeper than this is a loop (a server-side link to
    // "." or a parent) rather than anything a user keeps: each level adds at least two characters to a
    // local path, and Windows programs without long-path support stop at 260. Deeper directories are skipped
    // with a log line.
    static constexpr int kMaxDepth = 64;

private:
    enum class PendingClose { None, CloseBox, Exit };

    // What a walk of one level leaves for its caller to do.
    struct LevelOutcome {
        bool entered = false;        // both sides stand inside the level: the caller steps them up
        bool madeDirectory = false;  // the caller's destination directory got a new entry
        std::wstring sourceParent;   // where the two sides stood before entering, when entered
        std::wstring destParent;
    };

    void MirrorRun();
    // Enters a root directory with ChDir and makes sure the side got there; false (after telling the user)
    // when it did not.
    bool EnterRoot(std::int16_t side, const std::wstring& path);
    LevelOutcome WalkLevel(std::int32_t Src, const std::wstring& ChDirTo, bool Recursive, int depth);
    // Puts a side back into a directory it stood in; the run cannot go on out of step, so failing ends it.
    void ReturnTo(std::int32_t side, const std::wstring& directory);
    // ".." on one side, making sure it led back to parent.
    void StepUp(std::int32_t side, const std::wstring& parent);
    void Decide(std::int32_t Src, const FileClass& SrcFile, DestinationListing& listing);
    void Unload();
    // The host object for the run's next call. Before each call the window handles what the user did
    // meanwhile; a run the user has cancelled ends here.
    common::HostApi& Host();

    MirrorView& view_;
    common::HostApiFactory hostFactory_;
    common::SecretProtector& protector_;
    std::wstring programFolder_;

    bool running_ = false;
    bool unloaded_ = false;
    PendingClose pendingClose_ = PendingClose::None;

    // Per run: each distinct date text is parsed once.
    std::unordered_map<std::wstring, double> dateCache_;
};

}  // namespace twinnel
