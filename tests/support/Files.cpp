/*
 * Test helpers for whole files and folder trees: reading and writing raw bytes, setting a file's
 * last-write time, finding the temporary folder and deleting a tree. Failures are reported as
 * empty results or false, never as exceptions. RemoveTree works through extended-length paths, so
 * trees deeper than MAX_PATH can be removed.
 */
#include "Files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "Unique.h"

namespace testsupport {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that could not be opened gives the stream nothing to copy, so the result is empty.
    bytes << in.rdbuf();
    return bytes.str();
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ignored;  // a folder that cannot be made shows as the file that cannot be written
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Closes before checking, so a failed flush of the last bytes also shows in the stream state.
    out.close();
    return static_cast<bool>(out);
}

bool SetWriteTime(const std::filesystem::path& path, const FILETIME& written) {
    // FILE_WRITE_ATTRIBUTES is all SetFileTime needs. The null creation and access times below
    // leave those two times as they are.
    const common::win::UniqueFile file(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return file && SetFileTime(file.get(), nullptr, nullptr, &written);
}

std::filesystem::path TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::filesystem::path(temp);
}

void RemoveTree(const std::wstring& dir) {
    // The extended-length prefix lifts the MAX_PATH limit. A path that already has it is not
    // prefixed a second time.
    const std::wstring prefixed = dir.compare(0, 4, L"\\\\?\\") == 0 ? dir : L"\\\\?\\" + dir;
    {
        // Closed before the folder goes: an open search keeps it.
        WIN32_FIND_DATAW found;
        const common::win::UniqueFindHandle find(FindFirstFileW((prefixed + L"\\*").c_str(), &found));
        // The loop runs only when FindFirstFileW returned a valid handle, and stops when
        // FindNextFileW finds no more entries.
        for (bool more = static_cast<bool>(find); more; more = FindNextFileW(find.get(), &found) != 0) {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(prefixed + L"\\" + name);
            } else {
                DeleteFileW((prefixed + L"\\" + name).c_str());
            }
        }
    }
    // Succeeds only on an empty folder, so any entry that could not be deleted keeps the folder,
    // and its parents, in place.
    RemoveDirectoryW(prefixed.c_str());
}

}  // namespace testsupport
