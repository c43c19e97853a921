// The settings store's two system services without Windows, so that the store runs and is tested natively:
// a profile file with the same format and results as the Win32 functions, and Windows-1252 standing in
// for the system code page.
#pragma once

#include <memory>

#include "SettingsStore.h"

namespace fakes {

std::unique_ptr<common::ProfileFile> MakePortableProfileFile();
std::unique_ptr<common::CodePage> MakeWindows1252CodePage();

}  // namespace fakes
