// Drag.ini: the file and its keys with their defaults, read alike by the drop window and its settings dialog.
#pragma once

namespace flingpad {

inline constexpr wchar_t kIniName[] = L"Drag.ini";

struct BooleanSetting {
    const wchar_t* key;
    bool defaultValue;
};
struct TextSetting {
    const wchar_t* key;
    const wchar_t* defaultValue;
};

inline constexpr BooleanSetting kAutoStart{L"AutoStart", false};
inline constexpr BooleanSetting kAlwaysOnTop{L"AlwaysOnTop", true};
inline constexpr TextSetting kDownloadDir{L"DownloadDir", L"c:\\temp"};
// The window's place in twips; without a saved place the window starts centred on the screen.
inline constexpr wchar_t kWindowLeftKey[] = L"WndX";
inline constexpr wchar_t kWindowTopKey[] = L"WndY";

}  // namespace flingpad
