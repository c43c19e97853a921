// The shared fakes of the mirror tests.
#include "TwinnelFixture.h"

#include <algorithm>
#include <cstring>

namespace twinnel::testing {

// Copies the value stored for key in file into buffer, or def when the section is not "Settings"
// or the key was never written. The text is cut to size - 1 characters and always terminated, and
// the count without the terminator is returned: "abcdef" with size 4 gives "abc" and 3.
std::uint32_t MemoryProfile::GetPrivateProfileStringA(const std::string& section,
                                                      const std::string& key,
                                                      const std::string& def,
                                                      char* buffer,
                                                      std::uint32_t size,
                                                      const std::string& file) {
    std::string value = def;
    if (section == "Settings") {
        if (const auto stored = Value(file, key)) {
            value = *stored;
        }
    }
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(value.size(), size - 1));
    std::memcpy(buffer, value.data(), count);
    buffer[count] = '\0';
    return count;
}

bool MemoryProfile::WritePrivateProfileStringA(const std::string& section,
                                               const std::string& key,
                                               const std::string& value,
                                               const std::string& file) {
    // Refuses every write while failWrites is set, and every section but "Settings". Refused
    // writes are not recorded in writes.
    if (failWrites || section != "Settings") {
        return false;
    }
    // Every accepted key is recorded in call order, repeats included, so tests can check which
    // settings were saved and when.
    writes.push_back(key);
    auto& lines = files[file];
    // A key written before is overwritten in place and keeps its first position; a new key goes to
    // the end of the file's list.
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == lines.end()) {
        lines.emplace_back(key, value);
    } else {
        it->second = value;
    }
    return true;
}

// Gives nullopt when nothing was ever written to file or to this key in it.
std::optional<std::string> MemoryProfile::Value(const std::string& file, const std::string& key) const {
    const auto f = files.find(file);
    if (f == files.end()) {
        return std::nullopt;
    }
    for (const auto& [k, v] : f->second) {
        if (k == key) {
            return v;
        }
    }
    return std::nullopt;
}

std::string AsciiCodePage::ToAnsi(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        // Each character at or above 0x80 becomes '?', so L"café" gives "caf?".
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

std::wstring AsciiCodePage::FromAnsi(std::string_view text) {
    // Widens each byte to one wide character, with no code-page conversion.
    return std::wstring(text.begin(), text.end());
}

// Sets fields a run accepts and creates both roots in the fake host's file systems, so the
// configured folders exist.
Twinnel::Twinnel() {
    view.texts[TextField::HostName] = L"ftp.test";
    view.texts[TextField::UserName] = L"user";
    view.texts[TextField::Password] = L"secret";
    view.texts[TextField::LocalDir] = L"/src";
    view.texts[TextField::RemoteDir] = L"/dst";
    host.local.AddDir(L"/src");
    host.remote.AddDir(L"/dst");
}

void Twinnel::Attach() {
    // Calls the host's factory to make the FTP object the form uses, then sets both working
    // folders to the roots, as a run leaves them.
    form.FtpApi = host.Factory()();
    host.local.cwd = L"/src";
    host.remote.cwd = L"/dst";
}

std::vector<std::wstring> Twinnel::Queue() const {
    std::vector<std::wstring> out;
    for (const auto& item : host.queue) {
        // An item that copies a.txt from /src to /dst gives "/src|/dst|a.txt".
        out.push_back(item.sourceDir + L"|" + item.destDir + L"|" + item.name);
    }
    return out;
}

}  // namespace twinnel::testing
