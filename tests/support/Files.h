// Whole files as bytes (what a test puts in place and compares byte for byte), and the folders tests make
// and remove again.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace testsupport {

// Empty when the file cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
// Makes missing parent folders; false when the file could not be written whole.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Sets the file's last-write time; false when the file would not open for it or refused the time.
bool SetWriteTime(const std::filesystem::path& path, const FILETIME& written);

// The temporary folder (GetTempPathW).
std::filesystem::path TempFolder();
// Removes a tree that may be deeper than MAX_PATH (std::filesystem under MinGW stops there); what cannot
// be removed stays.
void RemoveTree(const std::wstring& dir);

}  // namespace testsupport
