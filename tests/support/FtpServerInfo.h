// The loopback FTP server that the ctest fixture starts (scripts/ftp-fixture.sh): a test that asks for it
// with use_ftp_server() finds its port, user, password and root folder in the file QV_FTP_INFO names.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

struct FtpServerInfo {
    int port = 0;
    std::wstring user;
    std::wstring password;
    std::filesystem::path root;  // the server's root folder, as Wine sees it
};

// Throws std::runtime_error when QV_FTP_INFO is not set or its file names no server.
FtpServerInfo ReadFtpServerInfo();

}  // namespace testsupport
