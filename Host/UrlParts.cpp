// Link splitting for SeparateURLComponents and URL downloads; see UrlParts.h.
#include "UrlParts.h"

#include <cwctype>

#include "EntryName.h"
#include "LinkText.h"
#include "Text.h"

namespace host {
namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// %XX sequences are UTF-8 bytes; a stray "%" stays as it is.
std::wstring PercentDecode(std::wstring_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            bytes += common::ToUtf8(text.substr(i, 1));
        }
    }
    return common::FromUtf8(bytes);
}

// Longer than any real link, short enough that a list line stays quick to measure and draw.
constexpr size_t kShownLinkLength = 1000;

std::int32_t DefaultPort(const std::wstring& scheme) {
    if (scheme == L"ftp") {
        return 21;
    }
    if (scheme == L"http") {
        return 80;
    }
    if (scheme == L"https") {
        return 443;
    }
    return 0;
}

}  // namespace

bool ParseUrl(std::wstring_view text, UrlParts& out) {
    const size_t sep = text.find(L"://");
    if (sep == std::wstring_view::npos || sep == 0 || !std::iswalpha(text[0])) {
        return false;
    }
    UrlParts parts;
    for (wchar_t c : text.substr(0, sep)) {
        if (!(std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.') || c > 0x7f) {
            return false;
        }
        parts.scheme.push_back(static_cast<wchar_t>(std::towlower(c)));
    }
    const size_t authorityStart = sep + 3;
    size_t authorityEnd = text.find_first_of(L"/?#", authorityStart);
    if (authorityEnd == std::wstring_view::npos) {
        authorityEnd = text.size();
    }
    std::wstring_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
    const size_t at = authority.rfind(L'@');
    if (at != std::wstring_view::npos) {
        const std::wstring_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(L':');
        parts.user = PercentDecode(userInfo.substr(0, colon));
        if (colon != std::wstring_view::npos) {
            parts.password = PercentDecode(userInfo.substr(colon + 1));
        }
        parts.hasUser = true;
        authority = authority.substr(at + 1);
    }
    std::wstring_view portText;
    if (!authority.empty() && authority[0] == L'[') {
        const size_t close = authority.find(L']');
        if (close == std::wstring_view::npos) {
            return false;
        }
        parts.host = std::wstring(authority.substr(1, close - 1));
        const std::wstring_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != L':') {
                return false;
            }
            portText = rest.substr(1);
        }
    } else {
        const size_t colon = authority.rfind(L':');
        parts.host = std::wstring(authority.substr(0, colon));
        if (colon != std::wstring_view::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    if (parts.host.empty()) {
        return false;
    }
    for (wchar_t c : parts.host) {
        if (c <= L' ' || c == L'%' || c == L'\\' || c == L'@') {
            return false;
        }
    }
    parts.port = DefaultPort(parts.scheme);
    if (!portText.empty()) {
        if (portText.size() > 5) {
            return false;
        }
        std::int32_t port = 0;
        for (wchar_t c : portText) {
            if (c < L'0' || c > L'9') {
                return false;
            }
            port = port * 10 + (c - L'0');
        }
        if (port < 1 || port > 65535) {
            return false;
        }
        parts.port = port;
    }
    std::wstring_view path = text.substr(authorityEnd);
    path = path.substr(0, path.find_first_of(L"?#"));
    if (path.empty()) {
        path = L"/";
    }
    const size_t lastSlash = path.rfind(L'/');
    parts.directory = PercentDecode(lastSlash == 0 ? std::wstring_view(L"/") : path.substr(0, lastSlash));
    parts.filename = PercentDecode(path.substr(lastSlash + 1));
    out = std::move(parts);
    return true;
}

std::wstring MaskUrlPassword(std::wstring_view text) {
    return common::MaskPasswords(text);
}

std::wstring ShowLink(std::wstring_view text) {
    return common::QuoteForMessage(text, kShownLinkLength);
}

std::optional<std::wstring> OneLink(std::wstring_view text) {
    const size_t last = text.find_last_not_of(L"\r\n");
    const std::wstring_view link = text.substr(0, last == std::wstring_view::npos ? 0 : last + 1);
    if (link.find_first_of(L"\r\n") != std::wstring_view::npos) {
        return std::nullopt;
    }
    return std::wstring(link);
}

bool IsSafeFileName(std::wstring_view name) {
    return common::IsSafeEntryName(name);
}

bool IsSafeCommandText(std::wstring_view text) {
    return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) == std::wstring_view::npos;
}

}  // namespace host
