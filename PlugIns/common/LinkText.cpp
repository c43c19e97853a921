// Masking and quoting of outside text; see LinkText.h.
#include "LinkText.h"

#include <vector>

namespace common {

namespace {

bool IsControl(wchar_t c) {
    return c < 0x20 || c == 0x7f;
}

bool IsSeparator(wchar_t c) {
    return IsControl(c) || c == L' ';
}

// The first ':' in [from, to) that is not followed by '/', so the ":" of "ftp://" or "ftp:/" is passed over.
std::size_t FirstUserColon(std::wstring_view text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == L':' && (i + 1 >= text.size() || text[i + 1] != L'/')) {
            return i;
        }
    }
    return std::wstring_view::npos;
}

}  // namespace

std::wstring MaskPasswords(std::wstring_view text) {
    // Ranges [first, second) of text to be replaced by "***", found left to right and never overlapping.
    std::vector<std::pair<std::size_t, std::size_t>> hidden;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t firstAt = text.find(L'@', pos);
        if (firstAt == std::wstring_view::npos) {
            break;
        }
        // A user-info part never spans a line: it starts after the last control character before the "@".
        std::size_t start = pos;
        for (std::size_t i = firstAt; i > pos; --i) {
            if (IsControl(text[i - 1])) {
                start = i;
                break;
            }
        }
        // The host part ends at the path, query, fragment or the end of the line; a password may itself
        // hold "@", so the user-info part ends at the last "@" before that.
        std::size_t end = firstAt + 1;
        while (end < text.size() && text[end] != L'/' && text[end] != L'?' && text[end] != L'#' &&
               !IsControl(text[end])) {
            ++end;
        }
        const std::size_t at = text.substr(0, end).rfind(L'@');
        // After "scheme://" the first ':' starts the password; without one (a typo such as "ftp:/u:pw@h",
        // no scheme at all, or a password that itself holds "://"), the first ':' that does not begin "/",
        // and with no "://" anywhere before the "@", any first ':' ("u:/pw@h").
        std::size_t colon = std::wstring_view::npos;
        const std::wstring_view userPart = text.substr(start, at - start);
        const std::size_t scheme = userPart.rfind(L"://");
        if (scheme != std::wstring_view::npos) {
            const std::size_t c = userPart.find(L':', scheme + 3);
            colon = c == std::wstring_view::npos ? c : start + c;
        }
        if (colon == std::wstring_view::npos) {
            colon = FirstUserColon(text, start, at);
        }
        if (colon == std::wstring_view::npos && scheme == std::wstring_view::npos) {
            const std::size_t c = userPart.find(L':');
            colon = c == std::wstring_view::npos ? c : start + c;
        }
        if (colon != std::wstring_view::npos) {
            hidden.emplace_back(colon + 1, at);
        }
        // The path of this link is left alone ("ftp://h/a:b@c" names a file); the next link starts at the
        // next separator or the next "://".
        pos = end;
        while (pos < text.size() && !IsSeparator(text[pos]) && text.compare(pos, 3, L"://") != 0) {
            ++pos;
        }
    }
    if (hidden.empty()) {
        return std::wstring(text);
    }
    std::wstring out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const auto& [from, to] : hidden) {
        out.append(text.substr(copied, from - copied));
        out += L"***";
        copied = to;
    }
    out.append(text.substr(copied));
    return out;
}

std::wstring QuoteForMessage(std::wstring_view text, std::size_t maxLength) {
    const std::wstring masked = MaskPasswords(text);
    std::size_t length = masked.size();
    bool cut = false;
    if (length > maxLength) {
        length = maxLength;
        // A high surrogate as the last kept character would stand alone.
        if (length > 0 && masked[length - 1] >= 0xD800 && masked[length - 1] < 0xDC00) {
            --length;
        }
        cut = true;
    }
    std::wstring out = masked.substr(0, length);
    for (wchar_t& c : out) {
        if (IsControl(c)) {
            c = L' ';
        }
    }
    if (cut) {
        out += L"...";
    }
    return out;
}

}  // namespace common
