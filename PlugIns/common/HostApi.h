// The host's automation object "FTP.API", as both plug-ins call it. Portable: the Win32 adapter
// (win/DispatchHostApi) implements it over IDispatch; tests use tests/fakes/FakeHost.
//
// Each method is one call on the host with exactly the argument forms its callers pass. Where callers
// pass the same host method in different forms, the form is part of the method's name here (ChDirRef,
// GetCurrentDir16, AddUrlToQueue, ...): the host was tested with these forms, so they stay exact.
// Integers are 16- or 32-bit by value unless taken by reference (VT_BYREF); texts taken by
// non-const reference go by reference, texts taken by const reference or value go by value.
// Every failure (creation, a raised automation error, a result that does not convert) is a HostError.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace common {

// Sides of the host's file-system methods.
inline constexpr std::int32_t SideLocal = 0;
inline constexpr std::int32_t SideRemote = 1;
inline constexpr std::int16_t SideUrl = 3;  // AddToQueue only: the name is a URL

// What both callers pass as AddToQueue's last two arguments; the host reads neither.
inline constexpr std::int16_t QueueReserved = 0;

// Selectors of GetDirItem.
inline constexpr std::int16_t DirItemType = 0;
inline constexpr std::int16_t DirItemName = 1;
inline constexpr std::int16_t DirItemSize = 3;
inline constexpr std::int16_t DirItemDate = 4;

// The one error type of everything that talks to the host. Description() is the platform's text for
// the error: what the programs show after their fixed prefixes.
class HostError : public std::exception {
public:
    explicit HostError(std::wstring description);
    const std::wstring& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::wstring description_;
    std::string utf8_;
};

// Narrows a host number the way an automation conversion to a 32-bit integer does: "Overflow" otherwise.
std::int32_t ToInt32(std::int64_t value);
std::int16_t ToInt16(std::int64_t value);

class HostApi {
public:
    virtual ~HostApi() = default;

    // Attachment.
    virtual std::int32_t RegisterEventListener() = 0;           // result converted to int32
    virtual void UnregisterEventListener(std::int32_t id) = 0;  // id by value
    virtual std::int32_t ShowWindow(std::int16_t mode) = 0;     // mode int16 by value; result converted
    virtual void ExitApp() = 0;

    // The mirror run's connect: all four by reference; 0 connected.
    virtual std::int32_t ConnectEx(std::wstring& host,
                                   std::int32_t& port,
                                   std::wstring& user,
                                   std::wstring& password) = 0;

    // ChDir as the mirror run and the drop window call it: int16 side by value, path by reference,
    // result converted to int32.
    virtual std::int32_t ChDir(std::int16_t side, std::wstring& path) = 0;
    // ChDir as the walk calls it: int32 side and name by reference, result unused.
    virtual void ChDirRef(std::int32_t& side, std::wstring& name) = 0;
    // The walk's step up: int32 side by reference, ".." by value.
    virtual void ChDirUp(std::int32_t& side) = 0;

    // GetCurrentDir as the walk calls it (int32 side by reference) and as the drop window does (int16 by value).
    virtual std::wstring GetCurrentDir(std::int32_t& side) = 0;
    virtual std::wstring GetCurrentDir16(std::int16_t side) = 0;

    virtual void MakeDir(std::int32_t& side, std::wstring& name) = 0;
    virtual std::int32_t GetDirItemCount(std::int32_t& side) = 0;
    // GetDirItem (int32 side and index by reference, int16 selector by value). Numbers come back 64-bit so
    // that a size above 2 GiB is not an error; callers narrow with ToInt32 where a 32-bit value is meant.
    virtual std::int64_t GetDirItemNumber(std::int32_t& side, std::int32_t& index, std::int16_t selector) = 0;
    virtual std::wstring GetDirItemText(std::int32_t& side, std::int32_t& index, std::int16_t selector) = 0;
    // Date text by reference, then six int32 outputs by reference; the call's own result is unused.
    virtual void GetDateComponents(std::wstring& date,
                                   std::int32_t& year,
                                   std::int32_t& month,
                                   std::int32_t& day,
                                   std::int32_t& hour,
                                   std::int32_t& minute,
                                   std::int32_t& second) = 0;

    virtual std::int32_t ClearQueue() = 0;  // result converted
    // AddToQueue as the decision calls it: int32 side by reference, file name by value, the two reserved
    // int16 arguments (QueueReserved).
    virtual std::int32_t AddToQueue(std::int32_t& side,
                                    const std::wstring& name,
                                    std::int16_t reserved1,
                                    std::int16_t reserved2) = 0;
    // AddToQueue as the drop window calls it: int16 side (3) by value, URL by reference, the two reserved
    // int16 arguments (QueueReserved).
    virtual std::int32_t AddUrlToQueue(std::int16_t side,
                                       std::wstring& url,
                                       std::int16_t reserved1,
                                       std::int16_t reserved2) = 0;
    virtual std::int32_t GetQueueItemCount() = 0;
    virtual void TransferQueue() = 0;

    // All seven by reference; 0 parsed. Outputs: host, port, user, password, directory, file name.
    virtual std::int32_t SeparateURLComponents(std::wstring& url,
                                               std::wstring& host,
                                               std::int32_t& port,
                                               std::wstring& user,
                                               std::wstring& password,
                                               std::wstring& directory,
                                               std::wstring& filename) = 0;
};

// Creates the host's object ("FTP.API"); throws HostError when it cannot.
using HostApiFactory = std::function<std::unique_ptr<HostApi>()>;

}  // namespace common
