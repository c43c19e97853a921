// Restoring the window's fields from Mirror.Ini when it loads and saving them when it unloads.
#include <functional>
#include <optional>

#include "MirrorRules.h"
#include "frmMain.h"

namespace twinnel {

namespace {

// Loading goes on past a statement that fails: one bad value must not cost the user the others.
void Skipping(const std::function<void()>& statement) {
    try {
        statement();
    } catch (...) {
    }
}

}  // namespace

void frmMain::LoadCheck(CheckField field, const wchar_t* key) {
    // Anything but 0, 1 or 2 leaves the box in the state it has.
    if (const auto value = ParseCheckValue(Settings.GetValue(key))) {
        view_.SetCheck(field, *value);
    }
}

void frmMain::Form_Load() {
    Settings.SetINIFileName(programFolder_ + L"\\" + kSettingsFileName);

    using Default = std::wstring;
    Skipping([&] { view_.SetText(TextField::LocalDir, Settings.GetValue(L"LocalDir", Default(L"c:\\upload"))); });
    Skipping([&] { view_.SetLocalToRemote(Settings.GetValue(L"optMirror", Default(L"True")) == L"True"); });
    Skipping([&] { view_.SetText(TextField::HostName, Settings.GetValue(L"Host", Default(kDefaultHostName))); });
    Skipping([&] { view_.SetText(TextField::Port, Settings.GetValue(L"Port", Default(L"21"))); });
    Skipping([&] { view_.SetText(TextField::UserName, Settings.GetValue(L"Username", Default(L"anonymous"))); });
    Skipping([&] {
        // A value that does not unprotect (written by hand, or the default) is used as it stands.
        const std::wstring stored = Settings.GetValue(L"Password", Default(kDefaultPassword));
        std::optional<std::wstring> plain;
        Skipping([&] { plain = protector_.Unprotect(stored); });
        view_.SetText(TextField::Password, plain.value_or(stored));
    });
    Skipping([&] { view_.SetText(TextField::RemoteDir, Settings.GetValue(L"RemoteDir", Default(L"/upload/"))); });
    Skipping([&] { LoadCheck(CheckField::Recursive, L"Recursive"); });
    Skipping([&] { LoadCheck(CheckField::IgnoreDates, L"IgnoreDates"); });
}

void frmMain::Form_Unload() {
    // All nine keys every time, in the order they are read. The store shows its own failures and goes on.
    Settings.SetValue(L"LocalDir", view_.GetText(TextField::LocalDir));
    Settings.SetValue(L"optMirror", view_.GetLocalToRemote() ? L"True" : L"False");
    Settings.SetValue(L"Host", view_.GetText(TextField::HostName));
    Settings.SetValue(L"Port", view_.GetText(TextField::Port));
    Settings.SetValue(L"Username", view_.GetText(TextField::UserName));
    // The password never reaches the file in the clear: if it cannot be protected, an empty value replaces
    // whatever stood there before. A protected form longer than the store gives back would come back cut,
    // be taken for a plain password and fail every login, so that password is not saved at all.
    std::wstring protectedPassword;
    Skipping([&] { protectedPassword = protector_.Protect(view_.GetText(TextField::Password)); });
    if (protectedPassword.size() > common::SettingsStore::kBufferSize - 1) {
        view_.ShowMessage(kPasswordTooLong);
    } else {
        Settings.SetValue(L"Password", protectedPassword);
    }
    Settings.SetValue(L"RemoteDir", view_.GetText(TextField::RemoteDir));
    Settings.SetValue(L"Recursive", std::to_wstring(view_.GetCheck(CheckField::Recursive)));
    Settings.SetValue(L"IgnoreDates", std::to_wstring(view_.GetCheck(CheckField::IgnoreDates)));
}

}  // namespace twinnel
