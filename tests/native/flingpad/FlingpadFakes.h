// Small fakes for the drop program's logic: its window, its dialog, a drop's data object and a settings
// file held in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Convert.h"
#include "FlingpadViews.h"
#include "fakes/PortableProfile.h"
#include "HostApi.h"
#include "SettingsStore.h"

namespace flingpad::testing {

// Drag.ini in memory, under the real settings store: what the store writes lands in values (keys and values
// as the code page brings them back), and what it reads and writes is recorded.
class MemorySettingsFile : public common::ProfileFile {
public:
    std::uint32_t GetPrivateProfileStringA(const std::string& /*section*/,
                                           const std::string& key,
                                           const std::string& def,
                                           char* buffer,
                                           std::uint32_t size,
                                           const std::string& file) override {
        fileName = ansi_->FromAnsi(file);
        const std::wstring name = ansi_->FromAnsi(key);
        reads.push_back(name);
        const auto it = values.find(name);
        const std::string value = it != values.end() ? ansi_->ToAnsi(it->second) : def;
        const std::size_t count = std::min<std::size_t>(value.size(), size - 1);
        value.copy(buffer, count);
        buffer[count] = '\0';
        return static_cast<std::uint32_t>(count);
    }
    bool WritePrivateProfileStringA(const std::string& /*section*/,
                                    const std::string& key,
                                    const std::string& value,
                                    const std::string& file) override {
        fileName = ansi_->FromAnsi(file);
        const std::wstring name = ansi_->FromAnsi(key);
        writes.emplace_back(name, ansi_->FromAnsi(value));
        values[name] = writes.back().second;
        return true;
    }

    std::wstring fileName;  // the file the store last read or wrote
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> reads;
    std::vector<std::pair<std::wstring, std::wstring>> writes;

protected:
    std::unique_ptr<common::CodePage> ansi_ = fakes::MakeWindows1252CodePage();
};

// The settings store both programs use, on the file above; its messages are kept in messages. It starts
// named, as the window names it before anything reads or writes, so that the dialog can be tested alone.
class FakeSettings : public MemorySettingsFile, public common::SettingsStore {
public:
    FakeSettings()
        : common::SettingsStore(*this, *ansi_, [this](const std::wstring& text) { messages.push_back(text); }) {
        SetINIFileName(L"Drag.ini");
    }

    std::vector<std::wstring> messages;
};

class FakeView : public MainView {
public:
    void SetLabelText(const std::wstring& text) override { label = text; }
    void SetGoEnabled(bool enabled) override { goEnabled = enabled; }
    void SetTopmost(bool onTop) override { topmost.push_back(onTop); }
    TwipsPoint WindowPosition() override { return position; }
    void MoveWindowTo(TwipsPoint p) override {
        position = p;
        ++moves;
    }
    TwipsSize WindowSize() override { return windowSize; }
    TwipsSize ScreenSize() override { return screen; }
    bool IsOnAnyMonitor(TwipsPoint p, TwipsSize s) override {
        return p.left < screen.width && p.top < screen.height && p.left + s.width > 0 && p.top + s.height > 0;
    }
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
    void Beep() override { ++beeps; }
    void ShowSettingsDialog() override {
        topmostDuringDialog = topmost.empty() ? std::optional<bool>() : topmost.back();
        if (onDialog) {
            onDialog();
        }
    }

    std::wstring label = L"Drag Here";
    bool goEnabled = true;
    std::vector<bool> topmost;
    TwipsPoint position{-1, -1};
    int moves = 0;
    TwipsSize windowSize{1200, 1100};
    TwipsSize screen{19200, 14400};
    std::vector<std::wstring> messages;
    int beeps = 0;
    std::function<void()> onDialog;
    std::optional<bool> topmostDuringDialog;
};

class FakeDialogView : public SettingsDialogView {
public:
    void SetAutoStartValue(std::int16_t value) override { autoStart = value; }
    std::int16_t AutoStartValue() override { return autoStart; }
    void SetAlwaysOnTopValue(std::int16_t value) override { alwaysOnTop = value; }
    std::int16_t AlwaysOnTopValue() override { return alwaysOnTop; }
    void SetDownloadDirText(const std::wstring& text) override { downloadDir = text; }
    std::wstring DownloadDirText() override { return downloadDir; }
    TwipsSize DialogSize() override { return size; }
    TwipsSize ScreenSize() override { return screen; }
    void MoveDialogTo(TwipsPoint p) override { position = p; }
    void ShowMessage(const std::wstring& text) override { messages.push_back(text); }
    void Close() override { closed = true; }

    std::int16_t autoStart = -5;
    std::int16_t alwaysOnTop = -5;
    std::wstring downloadDir = L"(unset)";
    TwipsSize size{4200, 3000};
    TwipsSize screen{19200, 14400};
    TwipsPoint position{-1, -1};
    std::vector<std::wstring> messages;
    bool closed = false;
};

class FakeDropData : public DropData {
public:
    FakeDropData(bool text, bool fileList, std::wstring content = L"")
        : offersText(text), offersFileList(fileList), content(std::move(content)) {}
    bool Offers(int format) override {
        asked.push_back(format);
        return format == kFormatText ? offersText : format == kFormatFileList && offersFileList;
    }
    std::wstring Text() override {
        if (!textFailure.empty()) {
            throw common::HostError(textFailure);
        }
        return content;
    }

    bool offersText;
    bool offersFileList;
    std::wstring content;
    std::wstring textFailure;
    std::vector<int> asked;
};

}  // namespace flingpad::testing
