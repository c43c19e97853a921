// The drop window's settings operations on the shared settings store.
#pragma once

#include "FlingpadViews.h"
#include "SettingsStore.h"

namespace flingpad::win {

// Adapts the shared settings store to the Settings interface of the drop window's logic. Each call
// is passed on to the store unchanged.
class StoreSettings final : public Settings {
public:
    explicit StoreSettings(common::SettingsStore& store) : store_(store) {}
    void SetINIFileName(const std::wstring& Filename) override { store_.SetINIFileName(Filename); }
    std::wstring GetValue(const std::wstring& KeyName, const common::SettingDefault& DefaultVal) override {
        return store_.GetValue(KeyName, DefaultVal);
    }
    void SetValue(const std::wstring& KeyName, const std::wstring& Value) override { store_.SetValue(KeyName, Value); }

private:
    // This is a reference, so the store must outlive this object. The file name set through
    // SetINIFileName is kept in the store itself.
    common::SettingsStore& store_;
};

}  // namespace flingpad::win
