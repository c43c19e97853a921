// GetPrivateProfileStringA / WritePrivateProfileStringA without Windows, so the store runs and is tested
// natively. Same format and results as the Win32 functions: case-insensitive names, blanks around names
// and values and one pair of matching quotes around a value ignored when reading, "key=value" lines,
// replace in place, add to the section, create section and file as needed. Every other line of the file
// is kept byte for byte, and a write goes through a temporary file so a failure never truncates the file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <vector>
#include <system_error>

#include "PortableProfile.h"
#include "Text.h"

namespace fakes {

using common::CodePage;
using common::ProfileFile;
using common::ToUtf8;

namespace {

namespace fs = std::filesystem;

// New lines follow the file's own line breaks; a new file gets the Windows ones.
std::string LineBreakOf(const std::string& content) {
    const std::size_t newline = content.find('\n');
    return newline != std::string::npos && (newline == 0 || content[newline - 1] != '\r') ? "\n" : "\r\n";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Case folding of Windows-1252 letters, the code page the portable side writes.
unsigned char Fold(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return static_cast<unsigned char>(c - 0x20);
    }
    switch (c) {
        case 0x9A:  // s caron
        case 0x9C:  // oe
        case 0x9E:  // z caron
            return static_cast<unsigned char>(c - 0x10);
        case 0xFF:  // y diaeresis
            return 0x9F;
        default:
            return c;
    }
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Fold(static_cast<unsigned char>(x)) == Fold(static_cast<unsigned char>(y));
           });
}

// One line of the file: its bytes without and with the line break.
struct Line {
    std::string_view text;  // without "\n" and a "\r" before it
    std::size_t begin = 0;  // offset of the line in the file
    std::size_t end = 0;    // offset after its line break (or end of file)
};

std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t newline = content.find('\n', begin);
        const std::size_t end = newline == std::string::npos ? content.size() : newline + 1;
        std::size_t textEnd = newline == std::string::npos ? content.size() : newline;
        if (textEnd > begin && content[textEnd - 1] == '\r') {
            --textEnd;
        }
        lines.push_back({std::string_view(content).substr(begin, textEnd - begin), begin, end});
        begin = end;
    }
    return lines;
}

// The name of a section line ("[name]", blanks allowed), or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimBlanks(line);
    const std::size_t close = line.rfind(']');
    if (line.empty() || line.front() != '[' || close == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(1, close - 1));
}

// A "key=value" line split into its trimmed parts; comment lines and lines without "=" are no entries.
struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> ParseEntry(std::string_view line) {
    line = TrimBlanks(line);
    const std::size_t equals = line.find('=');
    if (line.empty() || line.front() == ';' || equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Entry{TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))};
}

// Where a key stands in the file: the section line, the key's own line and the last entry of the section.
struct Location {
    std::optional<std::size_t> section;
    std::optional<std::size_t> key;
    std::size_t lastInSection = 0;
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Location where;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            if (where.section) {
                break;  // only the first section of that name counts, as with the Win32 functions
            }
            if (SameName(*name, section)) {
                where.section = i;
                where.lastInSection = i;
            }
            continue;
        }
        if (!where.section) {
            continue;
        }
        if (!TrimBlanks(lines[i].text).empty()) {
            where.lastInSection = i;
        }
        if (const auto entry = ParseEntry(lines[i].text); entry && !where.key && SameName(entry->key, key)) {
            where.key = i;
        }
    }
    return where;
}

class PortableProfileFile final : public ProfileFile {
public:
    std::uint32_t GetPrivateProfileStringA(const std::string& section,
                                           const std::string& key,
                                           const std::string& def,
                                           char* buffer,
                                           std::uint32_t size,
                                           const std::string& file) override {
        if (buffer == nullptr || size == 0) {
            return 0;
        }
        std::string_view result = def;
        while (!result.empty() && result.back() == ' ') {
            result.remove_suffix(1);  // the Win32 function drops trailing blanks of the default too
        }
        const std::optional<std::string> content = Read(file);
        std::string_view stored;
        if (content) {
            const std::vector<Line> lines = SplitLines(*content);
            const Location where = Find(lines, section, key);
            if (where.key) {
                stored = ParseEntry(lines[*where.key].text)->value;
                if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') &&
                    stored.back() == stored.front()) {
                    stored = stored.substr(1, stored.size() - 2);
                }
                result = stored;
            }
        }
        const std::size_t count = std::min<std::size_t>(result.size(), size - 1);
        std::copy_n(result.data(), count, buffer);
        buffer[count] = '\0';
        return static_cast<std::uint32_t>(count);
    }

    bool WritePrivateProfileStringA(const std::string& section,
                                    const std::string& key,
                                    const std::string& value,
                                    const std::string& file) override {
        try {
            if (file.empty()) {
                return false;
            }
            const fs::path path = NativePath(file);
            std::error_code ec;
            const bool exists = fs::exists(path, ec);
            if (ec || (exists && !fs::is_regular_file(path, ec))) {
                return false;
            }
            std::string content;
            if (exists) {
                const std::optional<std::string> old = Read(file);
                if (!old) {
                    return false;  // a file that is there but cannot be read must not be replaced
                }
                content = *old;
            }
            Update(content, section, key, value);
            return Replace(path, content, exists);
        } catch (...) {
            return false;
        }
    }

private:
    // The file's path in the 8-bit code page to a path of this system; on POSIX "\" separates folders too,
    // so the programs' Windows-shaped paths work unchanged.
    fs::path NativePath(const std::string& file) {
        const std::wstring wide = codePage_->FromAnsi(file);
#ifdef _WIN32
        return fs::path(wide);
#else
        std::string utf8 = ToUtf8(wide);
        std::replace(utf8.begin(), utf8.end(), '\\', '/');
        return fs::path(utf8);
#endif
    }

    std::optional<std::string> Read(const std::string& file) {
        const fs::path path = NativePath(file);
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(path, ec)) {
            return std::nullopt;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (in.bad()) {
            return std::nullopt;
        }
        return bytes.str();
    }

    static void Update(std::string& content,
                       const std::string& section,
                       const std::string& key,
                       const std::string& value) {
        const std::vector<Line> lines = SplitLines(content);
        const Location where = Find(lines, section, key);
        if (where.key) {
            // Replace the line in place, keeping the key's spelling and its line break.
            const Line& line = lines[*where.key];
            const std::string keyName(ParseEntry(line.text)->key);
            const std::size_t breakAt = line.begin + line.text.size();
            content.replace(line.begin, breakAt - line.begin, keyName + "=" + value);
            return;
        }
        const std::string lineBreak = LineBreakOf(content);
        const std::string entry = key + "=" + value + lineBreak;
        if (where.section) {
            const Line& last = lines[where.lastInSection];
            std::size_t at = last.end;
            std::string insert = entry;
            if (at == content.size() && (content.empty() || content.back() != '\n')) {
                insert = lineBreak + insert;
            }
            content.insert(at, insert);
            return;
        }
        if (!content.empty() && content.back() != '\n') {
            content += lineBreak;
        }
        content += "[" + section + "]" + lineBreak + entry;
    }

    // Writes content beside the file and moves it over the file in one step.
    static bool Replace(const fs::path& path, const std::string& content, bool exists) {
        std::random_device random;
        std::ostringstream suffix;
        suffix << ".~" << std::hex << random() << random() << ".tmp";
        fs::path temp = path;
        temp += suffix.str();
        std::error_code ec;
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (!out) {
                return false;
            }
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            out.close();
            if (!out) {
                fs::remove(temp, ec);
                return false;
            }
        }
        if (exists) {
            fs::permissions(temp, fs::status(path, ec).permissions(), ec);
        }
        fs::rename(temp, path, ec);
#ifdef _WIN32
        if (ec && exists) {
            // Some runtimes' rename does not replace an existing file on Windows.
            ec.clear();
            fs::remove(path, ec);
            if (!ec) {
                fs::rename(temp, path, ec);
            }
        }
#endif
        if (ec) {
            fs::remove(temp, ec);
            return false;
        }
        return true;
    }

    std::unique_ptr<CodePage> codePage_ = MakeWindows1252CodePage();
};

}  // namespace

std::unique_ptr<ProfileFile> MakePortableProfileFile() {
    return std::make_unique<PortableProfileFile>();
}

}  // namespace fakes
