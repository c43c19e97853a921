// Linux paths (the build's, the FTP fixture's) as a Windows program under Wine sees them.
#pragma once

#include <string>

namespace testsupport {

// "/a/b" as Wine's drive Z: shows it: "Z:\a\b".
std::wstring WinePath(const std::string& unixPath);

}  // namespace testsupport
