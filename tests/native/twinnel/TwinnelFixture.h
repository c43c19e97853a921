// What the native tests of the mirror logic share: a fake window, a fake protector, an in-memory settings
// file and a frmMain wired to the fake host.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SettingsStore.h"
#include "fakes/FakeHost.h"
#include "frmMain.h"

namespace twinnel::testing {

// The window as the logic sees it; the design state of a fresh frmMain.
class FakeView : public MirrorView {
public:
    std::map<TextField, std::wstring> texts{{TextField::LocalDir, L"c:\\temp"},
                                            {TextField::Port, L"21"},
                                            {TextField::RemoteDir, L"/html/"}};
    bool localToRemote = true;
    std::map<CheckField, int> checks{{CheckField::Recursive, kChecked}, {CheckField::IgnoreDates, kUnchecked}};
    std::vector<std::wstring> log;
    std::vector<std::wstring> messages;
    int beeps = 0;
    int clears = 0;
    std::vector<bool> buttonStates;
    bool closed = false;
    std::function<void(const std::wstring&)> onMessage;  // runs while a "message box" is open
    std::function<void(const std::wstring&)> onLog;
    std::function<void()> onInput;  // runs where the window would handle the user's input during a run
    int inputChecks = 0;

    std::optional<TextField> failingSetText;  // this box refuses its text, as a failing statement

    std::wstring GetText(TextField field) override { return texts[field]; }
    void SetText(TextField field, const std::wstring& text) override {
        if (failingSetText == field) {
            throw std::runtime_error("Invalid property value");
        }
        texts[field] = text;
    }
    bool GetLocalToRemote() override { return localToRemote; }
    void SetLocalToRemote(bool value) override { localToRemote = value; }
    int GetCheck(CheckField field) override { return checks[field]; }
    void SetCheck(CheckField field, int value) override { checks[field] = value; }
    void AppendLog(const std::wstring& line) override {
        log.push_back(line);
        if (onLog) {
            onLog(line);
        }
    }
    void ClearLog() override {
        log.clear();
        ++clears;
    }
    void ShowMessage(const std::wstring& text) override {
        messages.push_back(text);
        if (onMessage) {
            onMessage(text);
        }
    }
    void Beep() override { ++beeps; }
    void SetRunButtonEnabled(bool enabled) override { buttonStates.push_back(enabled); }
    void HandlePendingInput() override {
        ++inputChecks;
        if (onInput) {
            onInput();
        }
    }
    void Close() override { closed = true; }
};

// Reversible and recognisable, and never the plain text itself.
class FakeProtector : public common::SecretProtector {
public:
    std::wstring Protect(const std::wstring& plain) override {
        std::wstring out = L"PROT:";
        for (const wchar_t c : plain) {
            out += std::to_wstring(static_cast<int>(c)) + L".";
        }
        return out;
    }
    std::optional<std::wstring> Unprotect(const std::wstring& stored) override {
        if (stored.rfind(L"PROT:", 0) != 0) {
            return std::nullopt;
        }
        std::wstring out;
        std::size_t pos = 5;
        while (pos < stored.size()) {
            const auto dot = stored.find(L'.', pos);
            out += static_cast<wchar_t>(std::stoi(stored.substr(pos, dot - pos)));
            pos = dot + 1;
        }
        return out;
    }
};

// Settings files in memory, keyed by path; keys compared as stored (the tests use the exact key names).
class MemoryProfile : public common::ProfileFile {
public:
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> files;
    std::vector<std::string> writes;  // keys in the order written
    bool failWrites = false;

    std::uint32_t GetPrivateProfileStringA(const std::string& section,
                                           const std::string& key,
                                           const std::string& def,
                                           char* buffer,
                                           std::uint32_t size,
                                           const std::string& file) override;
    bool WritePrivateProfileStringA(const std::string& section,
                                    const std::string& key,
                                    const std::string& value,
                                    const std::string& file) override;
    std::optional<std::string> Value(const std::string& file, const std::string& key) const;
};

class AsciiCodePage : public common::CodePage {
public:
    std::string ToAnsi(std::wstring_view text) override;
    std::wstring FromAnsi(std::string_view text) override;
};

inline constexpr char kIniPath[] = "C:\\Twinnel\\Mirror.Ini";

struct Twinnel {
    fakes::FakeHost host;
    FakeView view;
    FakeProtector protector;
    MemoryProfile profile;
    AsciiCodePage codePage;
    frmMain form{view, host.Factory(), profile, codePage, protector, L"C:\\Twinnel"};

    // Fields a run accepts, against roots /src (local) and /dst (remote).
    Twinnel();
    // Attaches the way a run does, so that the walk and the decision can be called on their own.
    void Attach();
    // The queue as "sourceDir|destDir|name" lines.
    std::vector<std::wstring> Queue() const;
};

}  // namespace twinnel::testing
