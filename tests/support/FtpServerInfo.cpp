/*
 * Reads the test FTP server's details from the file named by QV_FTP_INFO. That file holds four
 * lines in a fixed order: port, user, password, root folder. A missing variable, or a file with no
 * port or root, throws instead of returning partial details.
 */
#include "FtpServerInfo.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "Text.h"
#include "WinePath.h"

namespace testsupport {

FtpServerInfo ReadFtpServerInfo() {
    const char* info = std::getenv("QV_FTP_INFO");
    if (!info) {
        throw std::runtime_error("QV_FTP_INFO is not set");
    }
    std::ifstream in(std::filesystem::path(WinePath(info)));
    std::string port, user, password, root;
    std::getline(in, port);
    std::getline(in, user);
    std::getline(in, password);
    std::getline(in, root);
    // A file that is missing or unreadable leaves every line empty, so this also catches a server
    // that is not running.
    if (port.empty() || root.empty()) {
        throw std::runtime_error("QV_FTP_INFO names no running FTP server");
    }
    // std::stoi throws on a port line that does not start with a number.
    return FtpServerInfo{std::stoi(port), common::FromUtf8(user), common::FromUtf8(password), WinePath(root)};
}

}  // namespace testsupport
