// The settings dialog's Win32 side. The dialog is made from an empty in-memory template so that the
// dialog manager gives it Enter/Esc and Tab handling, and its controls are laid out in twips like the
// drop window's.
#include "SettingsDialog.h"

#include <vector>

#include "WindowSupport.h"

namespace flingpad::win {

namespace {

constexpr float kClientWidth = 3975;
constexpr float kClientHeight = 2265;
// The platform's default border: sizable, with minimize and maximize buttons.
// Visible from the template, so the dialog shows as soon as WM_INITDIALOG has placed it.
constexpr DWORD kStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

const LayoutRow kControls[] = {
    {kLabel1Id, L"STATIC", L"Download Directory:", 240, 180, 1440, 195, SS_LEFT, 0, true},
    {kTxtDownloadDirId, L"EDIT", L"", 240, 420, 3495, 315, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
     false},
    // Wider than the text box above it, to the dialog's right edge: at 120 DPI the caption is wider than 3495
    // twips.
    {kChkAutoStartId, L"BUTTON", L"Auto Start Transfer After Drop (Disables Go)", 240, 900, 3735, 195,
     BS_AUTOCHECKBOX | WS_TABSTOP, 0, false},
    {kChkAlwaysOnTopId, L"BUTTON", L"Keep Window Always On Top", 240, 1140, 3495, 255, BS_AUTOCHECKBOX | WS_TABSTOP, 0,
     false},
    {kCmdOkId, L"BUTTON", L"OK", 900, 1680, 1035, 375, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, false},
    {kCmdCancelId, L"BUTTON", L"Cancel", 2040, 1680, 1035, 375, BS_PUSHBUTTON | WS_TABSTOP, 0, false},
};

// DLGTEMPLATE, no menu, the default class, the caption, no controls.
std::vector<WORD> EmptyTemplate(const wchar_t* caption) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = kStyle;
    header->dwExtendedStyle = 0;
    header->cdit = 0;
    header->cx = 100;
    header->cy = 60;
    words.push_back(0);  // menu
    words.push_back(0);  // class
    for (const wchar_t* c = caption; *c; ++c) {
        words.push_back(static_cast<WORD>(*c));
    }
    words.push_back(0);
    return words;
}

std::int16_t CheckOf(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

}  // namespace

void SettingsDialog::ShowModal(HWND owner, frmMain& form) noexcept {
    Guard(owner, [&] {
        SettingsDialog dialog(form);
        const auto words = EmptyTemplate(L"Settings");
        DialogBoxIndirectParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)),
                                reinterpret_cast<const DLGTEMPLATE*>(words.data()), owner, DialogProc,
                                reinterpret_cast<LPARAM>(&dialog));
    });
}

INT_PTR CALLBACK SettingsDialog::DialogProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) noexcept {
    SettingsDialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<SettingsDialog*>(l);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<SettingsDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    return self ? self->HandleMessage(msg, w, l) : FALSE;
}

INT_PTR SettingsDialog::HandleMessage(UINT msg, WPARAM w, LPARAM /*l*/) noexcept {
    switch (msg) {
        case WM_INITDIALOG:
            OnInitDialog();
            return FALSE;  // focus set by OnInitDialog
        case WM_COMMAND:
            // Enter and the OK button give IDOK; Esc, the Cancel button and the close box give IDCANCEL.
            if (LOWORD(w) == kCmdOkId && HIWORD(w) == BN_CLICKED) {
                Guard(hwnd_, [this] { logic_.cmdOK_Click(); });
                return TRUE;
            }
            if (LOWORD(w) == kCmdCancelId && HIWORD(w) == BN_CLICKED) {
                Guard(hwnd_, [this] { logic_.cmdCancel_Click(); });
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

void SettingsDialog::OnInitDialog() noexcept {
    dpi_ = ScreenDpi();
    font_ = CreateFormFont(dpi_);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    SetClientSizeTwips(hwnd_, kClientWidth, kClientHeight, dpi_);
    for (const auto& layout : kControls) {
        CreateLayoutControl(hwnd_, layout, font_.get(), dpi_);
    }
    Guard(hwnd_, [this] { logic_.Form_Load(); });
    SetFocus(GetDlgItem(hwnd_, kTxtDownloadDirId));
}

void SettingsDialog::SetAutoStartValue(std::int16_t value) {
    CheckDlgButton(hwnd_, kChkAutoStartId, value == 1 ? BST_CHECKED : BST_UNCHECKED);
}

std::int16_t SettingsDialog::AutoStartValue() {
    return CheckOf(GetDlgItem(hwnd_, kChkAutoStartId));
}

void SettingsDialog::SetAlwaysOnTopValue(std::int16_t value) {
    CheckDlgButton(hwnd_, kChkAlwaysOnTopId, value == 1 ? BST_CHECKED : BST_UNCHECKED);
}

std::int16_t SettingsDialog::AlwaysOnTopValue() {
    return CheckOf(GetDlgItem(hwnd_, kChkAlwaysOnTopId));
}

void SettingsDialog::SetDownloadDirText(const std::wstring& text) {
    SetDlgItemTextW(hwnd_, kTxtDownloadDirId, text.c_str());
}

std::wstring SettingsDialog::DownloadDirText() {
    HWND edit = GetDlgItem(hwnd_, kTxtDownloadDirId);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return text;
}

TwipsSize SettingsDialog::DialogSize() {
    return OuterSizeTwips(hwnd_, dpi_);
}

TwipsSize SettingsDialog::ScreenSize() {
    return ScreenSizeTwips(dpi_);
}

void SettingsDialog::MoveDialogTo(TwipsPoint position) {
    MoveToTwips(hwnd_, position, dpi_);
}

void SettingsDialog::ShowMessage(const std::wstring& text) {
    ShowFlingpadMessage(hwnd_, text);
}

void SettingsDialog::Close() {
    EndDialog(hwnd_, 0);
}

}  // namespace flingpad::win
