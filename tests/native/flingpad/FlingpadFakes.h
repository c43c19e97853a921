// Small fakes for the drop program's logic: its window, its dialog, a drop's data object and a settings
// file held in memory.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Convert.h"
#include "FlingpadViews.h"
#include "HostApi.h"

namespace flingpad::testing {

class FakeSettings : public Settings {
public:
    void SetINIFileName(const std::wstring& Filename) override { fileName = Filename; }
    std::wstring GetValue(const std::wstring& KeyName, const common::SettingDefault& DefaultVal) override {
        reads.push_back(KeyName);
        auto it = values.find(KeyName);
        if (it != values.end()) {
            return it->second;
        }
        if (const auto* text = std::get_if<std::wstring>(&DefaultVal)) {
            return *text;
        }
        if (const auto* flag = std::get_if<bool>(&DefaultVal)) {
            return *flag ? L"True" : L"False";
        }
        if (const auto* number = std::get_if<float>(&DefaultVal)) {
            return common::SingleToText(*number);
        }
        return L"";
    }
    void SetValue(const std::wstring& KeyName, const std::wstring& Value) override {
        writes.emplace_back(KeyName, Value);
        values[KeyName] = Value;
    }

    std::wstring fileName;
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> reads;
    std::vector<std::pair<std::wstring, std::wstring>> writes;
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
