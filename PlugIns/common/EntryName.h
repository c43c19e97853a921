// One rule, shared by Twinnel and the reference host, for which listing names may be entered, created or
// queued: a name that one side accepts and the other refuses would end a whole run on one odd entry.
#pragma once

#include <string_view>

namespace common {

// False for names that could reach outside their directory or change what a path or an FTP command
// means: empty; made only of dots and spaces (".", "..", "...", ". .", ".. " all resolve to the directory
// itself or its parent once Windows drops trailing dots and spaces); holding a path separator or a drive
// colon; holding a control character (C0 or DEL), which no FTP command line or Windows name may carry.
bool IsSafeEntryName(std::wstring_view name);

}  // namespace common
