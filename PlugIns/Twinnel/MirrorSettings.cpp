// Restoring the window's fields from Mirror.Ini when it loads and saving them when it unloads.
#include <functional>
#include <optional>
#include <string>
#include <variant>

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

// Mirror.Ini's nine keys in the order they are read and written, each with what it holds and its default.
struct Setting {
    enum class Kind {
        Text,       // a text field, as it stands
        Direction,  // the direction option: "True" for local to remote
        Password,   // the password field, protected in the file
        Check,      // a check box: 0, 1 or 2; no default, the box keeps its state
    };
    const wchar_t* key;
    Kind kind;
    TextField text;               // for Text and Password
    CheckField check;             // for Check
    const wchar_t* defaultValue;  // nullptr: none
};

constexpr Setting kSettings[] = {
    {L"LocalDir", Setting::Kind::Text, TextField::LocalDir, {}, L"c:\\upload"},
    {L"optMirror", Setting::Kind::Direction, {}, {}, L"True"},
    {L"Host", Setting::Kind::Text, TextField::HostName, {}, kDefaultHostName},
    {L"Port", Setting::Kind::Text, TextField::Port, {}, L"21"},
    {L"Username", Setting::Kind::Text, TextField::UserName, {}, L"anonymous"},
    {L"Password", Setting::Kind::Password, TextField::Password, {}, kDefaultPassword},
    {L"RemoteDir", Setting::Kind::Text, TextField::RemoteDir, {}, L"/upload/"},
    {L"Recursive", Setting::Kind::Check, {}, CheckField::Recursive, nullptr},
    {L"IgnoreDates", Setting::Kind::Check, {}, CheckField::IgnoreDates, nullptr},
};

common::SettingDefault DefaultOf(const Setting& setting) {
    if (setting.defaultValue == nullptr) {
        return std::monostate{};
    }
    return std::wstring(setting.defaultValue);
}

}  // namespace

void frmMain::Form_Load() {
    Settings.SetINIFileName(programFolder_ + L"\\" + kSettingsFileName);
    for (const Setting& setting : kSettings) {
        Skipping([&] {
            const std::wstring value = Settings.GetValue(setting.key, DefaultOf(setting));
            switch (setting.kind) {
                case Setting::Kind::Text:
                    view_.SetText(setting.text, value);
                    break;
                case Setting::Kind::Direction:
                    view_.SetLocalToRemote(value == L"True");
                    break;
                case Setting::Kind::Password: {
                    // A value that does not unprotect (written by hand, or the default) is used as it stands.
                    std::optional<std::wstring> plain;
                    Skipping([&] { plain = protector_.Unprotect(value); });
                    view_.SetText(setting.text, plain.value_or(value));
                    break;
                }
                case Setting::Kind::Check:
                    // Anything but 0, 1 or 2 leaves the box in the state it has.
                    if (const auto check = ParseCheckValue(value)) {
                        view_.SetCheck(setting.check, *check);
                    }
                    break;
            }
        });
    }
}

void frmMain::Form_Unload() {
    // All nine keys every time, in the order they are read. The store shows its own failures and goes on.
    for (const Setting& setting : kSettings) {
        switch (setting.kind) {
            case Setting::Kind::Text:
                Settings.SetValue(setting.key, view_.GetText(setting.text));
                break;
            case Setting::Kind::Direction:
                Settings.SetValue(setting.key, view_.GetLocalToRemote() ? L"True" : L"False");
                break;
            case Setting::Kind::Password: {
                // The password never reaches the file in the clear: if it cannot be protected, an empty value
                // replaces whatever stood there before. A protected form longer than the store gives back would
                // come back cut, be taken for a plain password and fail every login, so that password is not
                // saved at all.
                std::wstring protectedPassword;
                Skipping([&] { protectedPassword = protector_.Protect(view_.GetText(setting.text)); });
                if (!common::SettingsStore::ReadsBackWhole(protectedPassword)) {
                    view_.ShowMessage(kPasswordTooLong);
                } else {
                    Settings.SetValue(setting.key, protectedPassword);
                }
                break;
            }
            case Setting::Kind::Check:
                Settings.SetValue(setting.key, std::to_wstring(view_.GetCheck(setting.check)));
                break;
        }
    }
}

}  // namespace twinnel
