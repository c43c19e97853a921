// The Windows user's package under Wine, in a prefix of its own: a silent per-user install, a mirror with the
// installed programs through the host the package registered, an upgrade from an older package, and an
// uninstall that takes the programs and the registration and leaves the settings files.
#include <windows.h>

#include <msi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ControlIds.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "Processes.h"
#include "Text.h"
#include "WindowDriver.h"
#include "WindowReading.h"
#include "WinePath.h"

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

namespace ids = twinnel::ids;

// Identifies the package's upgrade family, which InstalledProducts enumerates to find what is
// installed.
constexpr wchar_t kUpgradeCode[] = L"{F93D7519-0FDF-455B-8FF0-21CBF4386596}";
constexpr wchar_t kHostClsid[] = L"{EFF0875C-6F10-4852-854F-1989567505BD}";
// The version the product, the executables' version resources and the package's file name must all
// carry.
constexpr wchar_t kProgramVersion[] = L"1.00";

// The package the build made in `folder` (its name carries the version).
fs::path PackageIn(const char* unixFolder) {
    // The build folder is given as a Unix path and turned into a Wine path; the first .msi found
    // is taken, and an empty path comes back when there is none, which SetUp rejects.
    for (const auto& entry : fs::directory_iterator(fs::path(testsupport::WinePath(unixFolder)))) {
        if (entry.path().extension() == L".msi") {
            return entry.path();
        }
    }
    return {};
}

DWORD Msiexec(const std::wstring& action, const fs::path& package) {
    // /qn runs msiexec with no interface; the wait is two minutes and the exit code is returned, 0
    // meaning success.
    return testsupport::RunAndWait(L"msiexec " + action + L" \"" + package.wstring() + L"\" /qn", 120000);
}

fs::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        result = path;
    }
    // Freed whether or not the lookup succeeded; on failure the result stays an empty path.
    CoTaskMemFree(path);
    return result;
}

fs::path InstallDir() {
    // The per-user install folder the package is expected to use.
    return KnownFolder(FOLDERID_LocalAppData) / L"Programs" / L"Twinnel-Flingpad";
}

std::wstring ResourceText(const fs::path& file, const wchar_t* name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> data(size);
    // The buffer is sized from the first call; a size of 0 or a failed read yields a placeholder
    // in angle brackets, so a failing comparison shows what was missing.
    if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
        return L"<no version resource>";
    }
    wchar_t* value = nullptr;
    UINT length = 0;
    // Reads the string from one fixed language and code page block of the version resource.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
        return L"<no " + std::wstring(name) + L">";
    }
    return value;
}

// Product codes of the installed products of this package's upgrade family.
std::vector<std::wstring> InstalledProducts() {
    std::vector<std::wstring> products;
    // Room for a product code in braces, 38 characters, and its terminator.
    wchar_t code[39];
    // Enumeration stops at the first index that does not return success, which ends the list.
    for (DWORD i = 0; MsiEnumRelatedProductsW(kUpgradeCode, 0, i, code) == ERROR_SUCCESS; ++i) {
        products.push_back(code);
    }
    return products;
}

std::wstring ProductVersion(const std::wstring& product) {
    wchar_t text[64] = {};
    DWORD size = 64;
    // A failed query leaves the zeroed buffer, so an empty version is returned.
    MsiGetProductInfoW(product.c_str(), INSTALLPROPERTY_VERSIONSTRING, text, &size);
    return text;
}

// The key opened for reading; empty when it is not there.
common::win::UniqueRegKey OpenForReading(HKEY root, const std::wstring& key) {
    HKEY h = nullptr;
    // KEY_WOW64_64KEY reads the 64-bit view of the registry; on failure an empty handle comes
    // back, which tests false.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &h) != ERROR_SUCCESS) {
        return {};
    }
    return common::win::UniqueRegKey(h);
}

bool KeyExists(HKEY root, const std::wstring& key) {
    return static_cast<bool>(OpenForReading(root, key));
}

std::wstring StringValue(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    // A null name reads the key's default value; a missing key or value, or one that is not
    // REG_SZ, gives "<missing>".
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    return value;
}

std::set<std::wstring> Subkeys(HKEY root, const std::wstring& key) {
    std::set<std::wstring> names;
    const common::win::UniqueRegKey h = OpenForReading(root, key);
    if (!h) {
        return names;
    }
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset each time, because RegEnumKeyExW overwrites it with the length it wrote.
        DWORD nameLength = 256;
        // The loop ends at the first index that does not succeed, normally when no subkeys remain.
        if (RegEnumKeyExW(h.get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.insert(name);
    }
    return names;
}

// Every string value below `key`, as "subkey\name" -> value ("@" names the default value).
void CollectValues(HKEY root, const std::wstring& key, std::map<std::wstring, std::wstring>& values) {
    const common::win::UniqueRegKey h = OpenForReading(root, key);
    if (!h) {
        return;
    }
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = 256;
        wchar_t data[1024] = {};
        // Both sizes and the buffer are reset for each value, since every call writes back the
        // lengths it used.
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(h.get(), i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        // Each key is the full path below the root, so the caller strips its own prefix; values
        // that are not REG_SZ are recorded as a placeholder.
        values[key + L"\\" + (name[0] ? name : L"@")] = type == REG_SZ ? data : L"<not a string>";
    }
    // Recurses depth first, so all values below `key` end up in the one map.
    for (const auto& subkey : Subkeys(root, key)) {
        CollectValues(root, key + L"\\" + subkey, values);
    }
}

bool ProcessRunning(const wchar_t* exe) {
    return !testsupport::ProcessesNamed(exe).empty();
}

// Closes the host's window, as a user would, and waits for the host to end.
bool EndHost() {
    // Closes the host by its window title; if no window is found the wait below still runs.
    if (HWND host = FindWindowW(nullptr, L"FTP.API Host")) {
        PostMessageW(host, WM_CLOSE, 0, 0);
    }
    // Polls for the host's process to end, 200 times 100 ms, about 20 seconds.
    for (int i = 0; i < 200; ++i) {
        if (!ProcessRunning(L"FtpApiHost.exe")) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

// Starts a program from the Start menu's folder of work (not its own), waits for its window and returns it.
HWND StartProgram(const fs::path& exe, const wchar_t* caption, testsupport::StartedProgram& program) {
    // The working folder is the user's profile, so settings written to the current folder would
    // land there and the checks in the install folder would fail.
    if (!program.Start(L"\"" + exe.wstring() + L"\"", KnownFolder(FOLDERID_Profile).wstring())) {
        return nullptr;
    }
    return driver::WaitForWindow(caption, 30000);
}

void CloseProgram(HWND window, const testsupport::StartedProgram& program) {
    if (window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    // Waits for the program's process to end within 30 seconds, whether or not a window was found
    // to close.
    EXPECT_TRUE(driver::WaitForExit(program.process(), 30000));
}

class Package : public ::testing::Test {
protected:
    // SetUp needs both packages, removes every product of the family and deletes the install
    // folder with any settings files, so each test starts clean.
    void SetUp() override {
        current_ = PackageIn(PACKAGE_DIR);
        older_ = PackageIn(OLDER_PACKAGE_DIR);
        ASSERT_FALSE(current_.empty()) << "no package in " << PACKAGE_DIR;
        ASSERT_FALSE(older_.empty()) << "no package in " << OLDER_PACKAGE_DIR;
        // Every test starts with nothing installed and no settings left from another.
        for (const auto& product : InstalledProducts()) {
            testsupport::RunAndWait(L"msiexec /x " + product + L" /qn", 120000);
        }
        ASSERT_TRUE(InstalledProducts().empty());
        fs::remove_all(InstallDir());
    }

    // Registration of the host that COM sees.
    std::wstring HostServerPath() const {
        // Read through HKEY_CLASSES_ROOT, the merged view COM uses, not a single hive.
        return StringValue(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kHostClsid + L"\\LocalServer32");
    }

    // The settings files are not checked here; each test checks on its own that they stay.
    void ExpectUninstalled() {
        EXPECT_TRUE(InstalledProducts().empty());
        for (const wchar_t* file :
             {L"Twinnel.exe", L"Flingpad.exe", L"FtpApiHost.exe", L"FtpApiClient.dll", L"README.txt"}) {
            EXPECT_FALSE(fs::exists(InstallDir() / file)) << common::ToUtf8(file) << " is still installed";
        }
        EXPECT_FALSE(fs::exists(KnownFolder(FOLDERID_Programs) / L"Twinnel.lnk"));
        EXPECT_FALSE(fs::exists(KnownFolder(FOLDERID_Programs) / L"Flingpad.lnk"));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"FTP.API"));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kHostClsid));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\FTP.API"));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\CLSID\\") + kHostClsid));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\FTP.API"));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Twinnel-Flingpad"));
    }

    fs::path current_, older_;
};

TEST_F(Package, InstallsForTheUserMirrorsThroughTheRegisteredHostAndUninstallsLeavingTheSettings) {
    const testsupport::FtpServerInfo server = testsupport::ReadFtpServerInfo();
    // The server information is read before the install so a missing server stops the test early.
    ASSERT_EQ(Msiexec(L"/i", current_), 0u);

    const fs::path dir = InstallDir();
    for (const wchar_t* file : {L"Twinnel.exe", L"Flingpad.exe", L"FtpApiHost.exe", L"README.txt"}) {
        EXPECT_TRUE(fs::exists(dir / file)) << common::ToUtf8(file) << " is not installed";
    }
    // The client DLL is installed exactly when the build produced one.
    EXPECT_EQ(fs::exists(dir / L"FtpApiClient.dll"),
              fs::exists(fs::path(testsupport::WinePath(BUILD_HOST_DIR)) / L"FtpApiClient.dll"));
    EXPECT_TRUE(fs::exists(KnownFolder(FOLDERID_Programs) / L"Twinnel.lnk"));
    EXPECT_TRUE(fs::exists(KnownFolder(FOLDERID_Programs) / L"Flingpad.lnk"));

    // The package's version is the programs' version.
    const auto products = InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(ProductVersion(products[0]), kProgramVersion);
    // The package's file name must carry the same version, followed by the architecture suffix.
    EXPECT_NE(current_.filename().wstring().find(std::wstring(L"-") + kProgramVersion + L"-x64.msi"),
              std::wstring::npos);
    for (const wchar_t* file : {L"Twinnel.exe", L"Flingpad.exe", L"FtpApiHost.exe"}) {
        EXPECT_EQ(ResourceText(dir / file, L"FileVersion"), kProgramVersion) << common::ToUtf8(file);
        EXPECT_EQ(ResourceText(dir / file, L"ProductVersion"), kProgramVersion) << common::ToUtf8(file);
    }

    // COM finds the installed host.
    EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, L"FTP.API\\CLSID"), kHostClsid);
    // The host is registered as a quoted path to the installed executable.
    EXPECT_EQ(HostServerPath(), L"\"" + (dir / L"FtpApiHost.exe").wstring() + L"\"");

    // The package registers what the host's own /RegServer registers, key for key. Under Wine the two never
    // mix: the package's classes went where COM reads (HKCR, the machine's classes there), while /RegServer,
    // finding the class reachable, writes only the user's classes, which hold none of these before.
    const std::wstring userClasses = L"Software\\Classes\\";
    // Snapshot of the user's CLSIDs before /RegServer, so the ones it adds can be told apart.
    const auto userClassesBefore = Subkeys(HKEY_CURRENT_USER, userClasses + L"CLSID");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userClasses + L"FTP.API"));
    ASSERT_EQ(testsupport::RunAndWait(L"\"" + (dir / L"FtpApiHost.exe").wstring() + L"\" /RegServer", 120000), 0u);
    // The keys /RegServer wrote: the ProgID and each CLSID that was not there before.
    std::vector<std::wstring> written = {L"FTP.API"};
    for (const auto& clsid : Subkeys(HKEY_CURRENT_USER, userClasses + L"CLSID")) {
        if (!userClassesBefore.count(clsid)) {
            written.push_back(L"CLSID\\" + clsid);
        }
    }
    std::map<std::wstring, std::wstring> byHost, byPackage;
    for (const auto& key : written) {
        CollectValues(HKEY_CURRENT_USER, userClasses + key, byHost);
        CollectValues(HKEY_CLASSES_ROOT, key, byPackage);
    }
    // At least five values, so the comparison below cannot pass with nothing in it.
    EXPECT_GE(byHost.size(), 5u) << "/RegServer wrote nothing to the user's classes";
    for (const auto& [key, value] : byHost) {
        // Drops the "Software\Classes\" prefix so the key lines up with its HKEY_CLASSES_ROOT
        // counterpart.
        const std::wstring classesKey = key.substr(userClasses.size());
        const auto found = byPackage.find(classesKey);
        // Only what the host writes must match; the package may register more.
        EXPECT_TRUE(found != byPackage.end() && found->second == value)
            << "the package does not register " << common::ToUtf8(classesKey) << " = " << common::ToUtf8(value)
            << " as /RegServer does (package: "
            << (found == byPackage.end() ? std::string("nothing") : common::ToUtf8(found->second)) << ")";
    }
    for (const auto& key : written) {
        // Removes what /RegServer wrote, since ExpectUninstalled later requires the user's classes
        // to hold none of it.
        RegDeleteTreeW(HKEY_CURRENT_USER, (userClasses + key).c_str());
    }

    // A mirror with the installed programs, started as from the Start menu.
    const std::wstring remoteName = L"package-mirror";
    const fs::path remote = server.root / remoteName;
    // A fresh remote folder and local tree, so only this run's files can match the checks.
    fs::remove_all(remote);
    fs::create_directories(remote);
    const fs::path local = KnownFolder(FOLDERID_Profile) / L"site";
    fs::remove_all(local);
    WriteBytes(local / "index.html", "<h1>installed</h1>\n");
    WriteBytes(local / "css" / "site.css", "body{}\n");
    {
        testsupport::StartedProgram twinnel;
        HWND window = StartProgram(dir / L"Twinnel.exe", L"Quorvel - Twinnel!", twinnel);
        ASSERT_NE(window, nullptr) << "the installed Twinnel shows no window";
        auto set = [&](int id, const std::wstring& text) {
            EXPECT_TRUE(driver::SetText(driver::Control(window, id), text));
        };
        set(ids::kTxtLocalDir, local.wstring());
        set(ids::kTxtHostName, L"127.0.0.1");
        set(ids::kTxtPort, std::to_wstring(server.port));
        set(ids::kTxtUserName, server.user);
        set(ids::kTxtPassword, server.password);
        set(ids::kTxtRemoteDir, L"/" + remoteName);
        // The direction is chosen first and given a moment to take effect before the run starts.
        driver::Click(driver::Control(window, ids::kOptLocalToRemote));
        Sleep(200);
        driver::Click(driver::Control(window, ids::kCmdTwinnel));
        HWND list = driver::Control(window, ids::kLstMsg);
        std::vector<std::wstring> messages;
        bool done = false;
        size_t seen = 0;
        // Polls for up to five minutes: any message box is recorded and dismissed, and the run
        // ends when the closing line appears; `seen` keeps track of lines already read.
        for (const DWORD start = GetTickCount(); !done && GetTickCount() - start < 300000;) {
            if (HWND box = testsupport::FindMessageBox(twinnel.id(), L"Twinnel")) {
                messages.push_back(testsupport::MessageBoxText(box));
                driver::PressOk(box);
                Sleep(300);
            }
            done = driver::WaitForListLine(list, L"Quorvel resources freed", 200, &seen);
        }
        EXPECT_TRUE(done) << "the run did not end";
        // Any message box during the run fails the test; the first one's text is shown.
        EXPECT_TRUE(messages.empty()) << common::ToUtf8(messages.empty() ? L"" : messages[0]);
        const auto log = testsupport::ListLines(list);
        EXPECT_NE(std::find(log.begin(), log.end(), L"Actual file transfer..."), log.end());
        CloseProgram(window, twinnel);
    }
    EXPECT_EQ(ReadBytes(remote / "index.html"), "<h1>installed</h1>\n");
    EXPECT_EQ(ReadBytes(remote / "css" / "site.css"), "body{}\n");
    // Ends the host started for the mirror before the next program runs.
    EXPECT_TRUE(EndHost());

    // Each program keeps its settings beside itself, in the install folder.
    const std::string mirrorIni = ReadBytes(dir / "Mirror.Ini");
    EXPECT_NE(mirrorIni.find("Host=127.0.0.1"), std::string::npos) << mirrorIni;
    {
        testsupport::StartedProgram flingpad;
        HWND window = StartProgram(dir / L"Flingpad.exe", L"Flingpad!", flingpad);
        ASSERT_NE(window, nullptr) << "the installed Flingpad shows no window";
        CloseProgram(window, flingpad);
        EXPECT_TRUE(EndHost());
    }
    const std::string dragIni = ReadBytes(dir / "Drag.ini");
    // Closing the drop program must have written its window position.
    EXPECT_NE(dragIni.find("WndX="), std::string::npos) << dragIni;

    // After the uninstall only the two settings files may remain in the install folder, unchanged.
    ASSERT_EQ(Msiexec(L"/x", current_), 0u);
    ExpectUninstalled();
    // The settings stay, as they were, until the user removes them.
    EXPECT_EQ(ReadBytes(dir / "Mirror.Ini"), mirrorIni);
    EXPECT_EQ(ReadBytes(dir / "Drag.ini"), dragIni);
    std::set<std::wstring> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        left.insert(entry.path().filename().wstring());
    }
    EXPECT_EQ(left, (std::set<std::wstring>{L"Drag.ini", L"Mirror.Ini"}));
}

TEST_F(Package, ANewerVersionReplacesAnOlderInPlaceKeepingTheSettingsAndAnOlderOneIsRefused) {
    ASSERT_EQ(Msiexec(L"/i", older_), 0u);
    auto products = InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    const std::wstring olderProduct = products[0];
    EXPECT_NE(ProductVersion(olderProduct), kProgramVersion);
    const fs::path dir = InstallDir();
    // Hand-written settings, so the upgrade is shown to keep them byte for byte.
    const std::string mirrorIni = "[Settings]\r\nHost=ftp.kept.example\r\nPort=2121\r\n";
    const std::string dragIni = "[Settings]\r\nDownloadDir=C:\\kept\r\nAutoStart=True\r\n";
    WriteBytes(dir / "Mirror.Ini", mirrorIni);
    WriteBytes(dir / "Drag.ini", dragIni);

    ASSERT_EQ(Msiexec(L"/i", current_), 0u);
    products = InstalledProducts();
    // Exactly one product afterwards with a new product code, so the older one was removed, not
    // installed beside it.
    ASSERT_EQ(products.size(), 1u) << "the older version was not replaced";
    EXPECT_NE(products[0], olderProduct);
    EXPECT_EQ(ProductVersion(products[0]), kProgramVersion);
    for (const wchar_t* file : {L"Twinnel.exe", L"Flingpad.exe", L"FtpApiHost.exe", L"README.txt"}) {
        EXPECT_TRUE(fs::exists(dir / file)) << common::ToUtf8(file) << " went with the older version";
    }
    EXPECT_EQ(HostServerPath(), L"\"" + (dir / L"FtpApiHost.exe").wstring() + L"\"");
    EXPECT_EQ(ReadBytes(dir / "Mirror.Ini"), mirrorIni);
    EXPECT_EQ(ReadBytes(dir / "Drag.ini"), dragIni);

    // Going back is refused and changes nothing.
    EXPECT_NE(Msiexec(L"/i", older_), 0u);
    products = InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(ProductVersion(products[0]), kProgramVersion);
    EXPECT_TRUE(fs::exists(dir / L"Twinnel.exe"));

    // The uninstall after an upgrade removes everything as well and keeps the settings as written.
    ASSERT_EQ(Msiexec(L"/x", current_), 0u);
    ExpectUninstalled();
    EXPECT_EQ(ReadBytes(dir / "Mirror.Ini"), mirrorIni);
    EXPECT_EQ(ReadBytes(dir / "Drag.ini"), dragIni);
}

}  // namespace
