// The mirror window: layout table, message translation and the view the portable logic drives.
#include "MirrorWindow.h"

#include <iterator>

#include "ControlIds.h"
#include "Failure.h"
#include "Guard.h"

namespace twinnel::win {

namespace {

using namespace twinnel::ids;

// The rows' fonts: Arial 8.25 pt (font 0) for most, 12 pt bold for the two headings.
constexpr int kHeadingFont = 1;

constexpr DWORD kLogDrawIntervalMs = 100;    // how often a quick stream of log lines is drawn
constexpr DWORD kInputCheckIntervalMs = 50;  // how often a run looks for the user's input
constexpr DWORD kLabel = SS_LEFT | WS_GROUP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP;
constexpr DWORD kCheck = BS_3STATE | WS_TABSTOP | WS_GROUP;   // 3-state: the saved value 2 shows grayed
constexpr DWORD kButton = BS_NOTIFY | WS_TABSTOP | WS_GROUP;  // BS_NOTIFY: focus changes move the default

constexpr wchar_t kDescription[] =
    L"This Quorvel Plug-In copies new and updated files between local hard disk and remote FTP server. This "
    L"program is most useful on updating web sites, when you store and update files on local hard disk (local "
    L"image) and the mirror changes to remote site. The mirroring process transfers only new and updated files to "
    L"remote server, effectively reducing network traffic to minimum and transferring only needed files.";

// The description (Label2) is 120 twips taller than first drawn, and the log list below it 120 twips shorter
// with its bottom edge kept: the text takes six lines in Arial's stand-in Liberation Sans and at 120 DPI,
// and 1035 twips held only five.
// clang-format off
const common::win::LayoutRow kControls[] = {
    {kLblLocalDirectory, L"STATIC", L"&Local Directory:", 180, 780, 1140, 210, kLabel, 0, true},
    {kTxtLocalDir, L"EDIT", L"c:\\temp", 1620, 720, 3135, 285, kEdit, WS_EX_CLIENTEDGE, false},
    {kOptLocalToRemote, L"BUTTON", L"Mirror L&OCAL to REMOTE", 1620, 1140, 2955, 255,
     BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, false},
    {kOptRemoteToLocal, L"BUTTON", L"Mirror R&EMOTE to LOCAL", 1620, 1380, 2955, 255, BS_AUTORADIOBUTTON, 0,
     false},
    {kLblHostName, L"STATIC", L"&Host Name:", 180, 2400, 825, 210, kLabel, 0, true},
    {kTxtHostName, L"EDIT", L"", 1560, 2340, 3135, 285, kEdit, WS_EX_CLIENTEDGE, false},
    {kLblPort, L"STATIC", L"&Port:", 180, 2760, 330, 210, kLabel, 0, true},
    {kTxtPort, L"EDIT", L"21", 1560, 2700, 3135, 285, kEdit, WS_EX_CLIENTEDGE, false},
    {kLblUserName, L"STATIC", L"&User Name:", 180, 3060, 840, 210, kLabel, 0, true},
    {kTxtUserName, L"EDIT", L"", 1560, 3060, 3135, 255, kEdit, WS_EX_CLIENTEDGE, false},
    {kLblPassword, L"STATIC", L"&Password:", 180, 3420, 795, 210, kLabel, 0, true},
    {kTxtPassword, L"EDIT", L"", 1560, 3420, 3135, 255, kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE, false},
    {kLblRemoteDirectory, L"STATIC", L"&Remote Directory:", 180, 3780, 1290, 210, kLabel, 0, true},
    {kTxtRemoteDir, L"EDIT", L"/html/", 1560, 3780, 3135, 255, kEdit, WS_EX_CLIENTEDGE, false},
    {kChkRecursive, L"BUTTON", L"&Transfer files also in all subdirectories (recursive)", 180, 4380, 6135, 195,
     kCheck, 0, false},
    {kChkIgnoreDates, L"BUTTON",
     L"&Ignore file dates, transfer file if it does not exist or size is different", 180, 4620, 6135, 255, kCheck, 0,
     false},
    {kLstMsg, L"LISTBOX", L"", 180, 6360, 6135, 1305,
     LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE, false},
    {kCmdTwinnel, L"BUTTON", L"Mirror NOW!", 5100, 540, 1215, 375, kButton | BS_DEFPUSHBUTTON, 0, false},
    {kCmdExit, L"BUTTON", L"Exit", 5100, 1020, 1215, 375, kButton | BS_PUSHBUTTON, 0, false},
    {kLblLocalPc, L"STATIC", L"Local PC", 180, 240, 1035, 285, kLabel, 0, true, kHeadingFont},
    {kLblRemoteHost, L"STATIC", L"Remote Host", 180, 1800, 1485, 285, kLabel, 0, true, kHeadingFont},
    {kLabel2, L"STATIC", kDescription, 180, 5100, 6135, 1155, kLabel | SS_NOPREFIX, 0, false},
};

// Lines from (x1, y) to (x2, y): one-pixel bars in the window text colour (see WM_CTLCOLORSTATIC).
struct LineSpec {
    int id;
    int x1, x2, y;
};
const LineSpec kLines[] = {
    {kLine1, 180, 4740, 540},
    {kLine2, 180, 4740, 2100},
    {kLine4, 180, 6300, 4260},
    {kLine3, 180, 6300, 4980},
};
// clang-format on

int TextFieldId(TextField field) {
    switch (field) {
        case TextField::HostName:
            return kTxtHostName;
        case TextField::Port:
            return kTxtPort;
        case TextField::UserName:
            return kTxtUserName;
        case TextField::Password:
            return kTxtPassword;
        case TextField::LocalDir:
            return kTxtLocalDir;
        case TextField::RemoteDir:
            return kTxtRemoteDir;
    }
    return 0;
}

int CheckFieldId(CheckField field) {
    return field == CheckField::Recursive ? kChkRecursive : kChkIgnoreDates;
}

std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

}  // namespace

MirrorWindow::MirrorWindow(common::HostApiFactory hostFactory,
                           common::ProfileFile& profile,
                           common::CodePage& codePage,
                           common::SecretProtector& protector,
                           std::wstring programFolder)
    : form_(*this, std::move(hostFactory), profile, codePage, protector, std::move(programFolder)),
      log_({.drawIntervalMs = kLogDrawIntervalMs}) {}

MirrorWindow::~MirrorWindow() {
    if (hwnd()) {
        DestroyWindow(hwnd());
    }
}

bool MirrorWindow::Create(HINSTANCE instance, int showCommand) noexcept {
    if (!common::win::RegisterProgramClass(instance, kWindowClass, WindowProc, kIconId)) {
        return false;
    }

    dpi_ = common::win::ScreenDpi();
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
    constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
    RECT rc{0, 0, common::win::TwipsToPixels(kClientWidthTwips, dpi_),
            common::win::TwipsToPixels(kClientHeightTwips, dpi_)};
    AdjustWindowRectEx(&rc, kStyle, FALSE, kExStyle);
    const int x = common::win::TwipsToPixels(kClientLeftTwips, dpi_) + rc.left;
    const int y = common::win::TwipsToPixels(kClientTopTwips, dpi_) + rc.top;
    if (!CreateWindowExW(kExStyle, kWindowClass, kCaption, kStyle, x, y, rc.right - rc.left, rc.bottom - rc.top,
                         nullptr, nullptr, instance, this)) {
        return false;
    }
    // The logic traps its own errors; only running out of memory can get here.
    if (!common::win::GuardStep(
            [this] { form_.Form_Load(); },
            [] { common::win::ShowProgramMessage(nullptr, common::DescribeCurrentException(), kProgramTitle); })) {
        DestroyWindow(hwnd());
        return false;
    }
    ShowWindow(hwnd(), showCommand);
    UpdateWindow(hwnd());
    SetFocus(GetNextDlgTabItem(hwnd(), nullptr, FALSE));
    return true;
}

void MirrorWindow::CreateControls() noexcept {
    labelFont_ = common::win::CreatePointFont(L"Arial", 8.25, false, dpi_);
    headingFont_ = common::win::CreatePointFont(L"Arial", 12, true, dpi_);
    const auto px = [this](int twips) { return common::win::TwipsToPixels(twips, dpi_); };
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd(), GWLP_HINSTANCE));

    for (const common::win::LayoutRow& row : kControls) {
        common::win::CreateLayoutControl(hwnd(), row,
                                         row.fontIndex == kHeadingFont ? headingFont_.get() : labelFont_.get(), dpi_);
    }
    log_.Attach(Item(kLstMsg));
    // Visual styles would show a bullet; the design shows "*".
    SendMessageW(Item(kTxtPassword), EM_SETPASSWORDCHAR, L'*', 0);
    CheckRadioButton(hwnd(), kOptLocalToRemote, kOptRemoteToLocal, kOptLocalToRemote);
    CheckDlgButton(hwnd(), kChkRecursive, BST_CHECKED);
    CheckDlgButton(hwnd(), kChkIgnoreDates, BST_UNCHECKED);

    for (const LineSpec& line : kLines) {
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, px(line.x1), px(line.y),
                        px(line.x2) - px(line.x1), 1, hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(line.id)),
                        instance, nullptr);
    }
}

LRESULT MirrorWindow::HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept {
    switch (msg) {
        case WM_CREATE:
            CreateControls();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(w), HIWORD(w));
            return 0;
        case DM_GETDEFID:
            // "Exit" while it has the focus, else "Mirror NOW!": what Enter presses.
            return MAKELRESULT(GetFocus() == Item(kCmdExit) ? kCmdExit : kCmdTwinnel, DC_HASDEFID);
        case WM_NEXTDLGCTL:
            // Sent by the dialog manager to move the focus (a label's access key: to the label, then on to
            // the next control); a dialog box's own procedure would handle it, an ordinary window has to.
            if (LOWORD(l)) {
                SetFocus(reinterpret_cast<HWND>(w));
            } else {
                SetFocus(GetNextDlgTabItem(hwnd(), GetFocus(), w != 0));
            }
            return 0;
        case WM_CTLCOLORSTATIC: {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(l));
            if (id >= kLine1 && id <= kLine4) {
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOWTEXT));
            }
            SetBkColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_SETFOCUS:
            // The window itself never keeps the focus: it goes on to the control that last had it, or the
            // first in tab order.
            SetFocus(focusOnDeactivate_ && IsChild(hwnd(), focusOnDeactivate_) && IsWindowEnabled(focusOnDeactivate_)
                         ? focusOnDeactivate_
                         : GetNextDlgTabItem(hwnd(), nullptr, FALSE));
            return 0;
        case WM_ACTIVATE:
            // Like a dialog: remember the focused control, for WM_SETFOCUS to give it back on activation.
            if (LOWORD(w) == WA_INACTIVE) {
                focusOnDeactivate_ = GetFocus();
            }
            break;
        case WM_CLOSE:
            common::win::Guard([this] { form_.RequestClose(); }, [this] { DestroyWindow(hwnd()); });
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd(), msg, w, l);
}

void MirrorWindow::OnCommand(int id, int code) noexcept {
    if ((code == BN_SETFOCUS || code == BN_KILLFOCUS) && (id == kCmdTwinnel || id == kCmdExit)) {
        // As in a dialog: a focused push button is the default one (Enter presses it); otherwise
        // "Mirror NOW!" is.
        const bool exitFocused = code == BN_SETFOCUS && id == kCmdExit;
        SendMessageW(Item(kCmdExit), BM_SETSTYLE, exitFocused ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        SendMessageW(Item(kCmdTwinnel), BM_SETSTYLE, exitFocused ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON, TRUE);
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    common::win::Guard(
        [&] {
            if ((id == kCmdTwinnel || id == IDOK) && IsWindowEnabled(Item(kCmdTwinnel))) {
                form_.cmdTwinnel_Click();
            } else if ((id == kCmdExit || id == IDCANCEL) && IsWindowEnabled(Item(kCmdExit))) {
                form_.cmdExit_Click();
            } else if (id == kChkRecursive || id == kChkIgnoreDates) {
                // A click turns a box on, or off when it was on; grayed is only ever set from the settings
                // file.
                const UINT state = IsDlgButtonChecked(hwnd(), id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
                CheckDlgButton(hwnd(), id, state);
            }
        },
        [this] {
            // The logic traps its own errors; only running out of memory can get here.
            common::win::ShowProgramMessage(hwnd(), L"Out of memory", kProgramTitle);
        });
}

std::wstring MirrorWindow::GetText(TextField field) {
    return WindowText(Item(TextFieldId(field)));
}

void MirrorWindow::SetText(TextField field, const std::wstring& text) {
    SetWindowTextW(Item(TextFieldId(field)), text.c_str());
}

bool MirrorWindow::GetLocalToRemote() {
    return IsDlgButtonChecked(hwnd(), kOptLocalToRemote) == BST_CHECKED;
}

void MirrorWindow::SetLocalToRemote(bool localToRemote) {
    CheckRadioButton(hwnd(), kOptLocalToRemote, kOptRemoteToLocal,
                     localToRemote ? kOptLocalToRemote : kOptRemoteToLocal);
}

int MirrorWindow::GetCheck(CheckField field) {
    return static_cast<int>(IsDlgButtonChecked(hwnd(), CheckFieldId(field)));
}

void MirrorWindow::SetCheck(CheckField field, int value) {
    CheckDlgButton(hwnd(), CheckFieldId(field), static_cast<UINT>(value));
}

void MirrorWindow::AppendLog(const std::wstring& line) {
    log_.Append(line);
}

void MirrorWindow::FlushLog() {
    log_.Draw();
}

void MirrorWindow::ClearLog() {
    log_.Clear();
}

void MirrorWindow::ShowMessage(const std::wstring& text) {
    FlushLog();
    common::win::ShowProgramMessage(hwnd(), text, kProgramTitle);
}

void MirrorWindow::Beep() {
    MessageBeep(MB_OK);
}

void MirrorWindow::SetRunButtonEnabled(bool enabled) {
    HWND run = Item(kCmdTwinnel);
    if (!enabled) {
        focusBeforeRun_ = GetFocus() == run ? run : nullptr;
        EnableWindow(run, FALSE);
        return;
    }
    FlushLog();  // the run has ended: its last lines are drawn now
    EnableWindow(run, TRUE);
    if (focusBeforeRun_ && GetActiveWindow() == hwnd()) {
        SetFocus(focusBeforeRun_);
    }
    focusBeforeRun_ = nullptr;
}

void MirrorWindow::HandlePendingInput() {
    // A run holds this thread. During each call into the host, COM's wait dispatches posted and sent
    // messages (a close from the window manager arrives so), but not mouse and keyboard input: a click on
    // "Exit" or the close box, or Esc, would wait for the run's end. They are handled here, between calls,
    // as the program's own loop would handle them. Looking costs a trip to the window system, so it is done
    // a few times a second rather than before every call.
    if (GetTickCount() - lastInputCheck_ < kInputCheckIntervalMs) {
        return;
    }
    lastInputCheck_ = GetTickCount();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the program's own loop
            break;
        }
        if (IsDialogMessageW(hwnd(), &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void MirrorWindow::Close() {
    DestroyWindow(hwnd());
}

}  // namespace twinnel::win
