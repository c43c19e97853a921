// What the mirror logic needs of its window: the fields, the log list, message boxes, the beep and the
// buttons. The Win32 window implements it; native tests use a fake, so the run is tested without a screen.
#pragma once

#include <string>

namespace twinnel {

// The six text boxes, in the order a run reads them.
enum class TextField { HostName, Port, UserName, Password, LocalDir, RemoteDir };

// The two check boxes; their values are kUnchecked, kChecked or kGrayed.
enum class CheckField { Recursive, IgnoreDates };

inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;
inline constexpr int kGrayed = 2;

class MirrorView {
public:
    virtual ~MirrorView() = default;

    virtual std::wstring GetText(TextField field) = 0;
    virtual void SetText(TextField field, const std::wstring& text) = 0;

    // True while optMirrorLocalToRemote(0), "Mirror L&OCAL to REMOTE", is selected; selecting one of the two
    // option buttons clears the other.
    virtual bool GetLocalToRemote() = 0;
    virtual void SetLocalToRemote(bool localToRemote) = 0;

    virtual int GetCheck(CheckField field) = 0;
    virtual void SetCheck(CheckField field, int value) = 0;  // value is 0, 1 or 2

    // Appends one line as the last line of lstMsg, scrolls it into view and repaints at once: a run holds
    // the window's thread, and the user should still see each line as it is written.
    virtual void AppendLog(const std::wstring& line) = 0;
    virtual void ClearLog() = 0;
    // A window may draw a fast stream of lines in batches; before a long host call the run asks for every
    // line written so far to be on the screen.
    virtual void FlushLog() {}

    // A modal message box titled "Twinnel" with an OK button only and no icon; returns when it is closed.
    virtual void ShowMessage(const std::wstring& text) = 0;
    virtual void Beep() = 0;

    // "Mirror NOW!", disabled during a run. "Exit" stays enabled: it cancels a run.
    virtual void SetRunButtonEnabled(bool enabled) = 0;

    // Called by a run before each host call: the window handles what the user has done meanwhile (Exit,
    // Esc, the close box), which would otherwise wait until the run ends. It may call back into frmMain.
    virtual void HandlePendingInput() {}

    // Destroys the window; the program ends with it.
    virtual void Close() = 0;
};

}  // namespace twinnel
