// The host object's IMarshal; see HostMarshal.h. What it writes for the helper: the length of the helper
// header (ClientWire.h), the header, then the standard marshaling data of the object's IDispatch, which
// the helper unmarshals into its proxy.
#include "HostMarshal.h"

#include <cwchar>
#include <new>
#include <string>

#include "ClientClass.h"
#include "ClientWire.h"
#include "ComObject.h"
#include "Text.h"

namespace host {
namespace {

// Set while DisconnectObject hands the object to CoDisconnectObject, which would otherwise come back here.
thread_local bool t_disconnecting = false;

std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return n == 0 || n >= std::size(value) ? std::wstring() : std::wstring(value, n);
}

// Decided once per process, and here rather than in the client: a client that fails to load the helper
// has no way back to standard marshaling, while a look at the class from here costs nothing.
bool HelperUsable() noexcept {
    static const bool usable = [] {
        if (Environment(L"FTPAPIHOST_CLIENT_HELPER") == L"0") {
            return false;
        }
        IClassFactory* factory = nullptr;
        if (FAILED(CoGetClassObject(kClsidFtpApiClient, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                    reinterpret_cast<void**>(&factory)))) {
            return false;
        }
        factory->Release();
        return true;
    }();
    return usable;
}

class HelperMarshal final : public common::win::ComObject<IMarshal> {
public:
    explicit HelperMarshal(IDispatch* object) noexcept : object_(object) { object_->AddRef(); }

    // A tear-off: every interface but IMarshal, IUnknown among them, is the object's own.
    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (ppv && riid != IID_IMarshal) {
            return object_->QueryInterface(riid, ppv);
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    IFACEMETHODIMP GetUnmarshalClass(REFIID riid,
                                     void* pv,
                                     DWORD context,
                                     void* contextData,
                                     DWORD flags,
                                     CLSID* clsid) noexcept override {
        if (!clsid) {
            return E_POINTER;
        }
        if (Helped(riid, context)) {
            *clsid = kClsidFtpApiClient;
            return S_OK;
        }
        IMarshal* standard = nullptr;
        HRESULT hr = Standard(riid, context, contextData, flags, &standard);
        if (SUCCEEDED(hr)) {
            hr = standard->GetUnmarshalClass(riid, pv, context, contextData, flags, clsid);
            standard->Release();
        }
        return hr;
    }

    IFACEMETHODIMP GetMarshalSizeMax(REFIID riid,
                                     void* pv,
                                     DWORD context,
                                     void* contextData,
                                     DWORD flags,
                                     DWORD* size) noexcept override {
        if (!size) {
            return E_POINTER;
        }
        const bool helped = Helped(riid, context);
        IMarshal* standard = nullptr;
        HRESULT hr = Standard(helped ? IID_IDispatch : riid, context, contextData, flags, &standard);
        if (FAILED(hr)) {
            return hr;
        }
        hr = standard->GetMarshalSizeMax(helped ? IID_IDispatch : riid, helped ? object_ : pv, context, contextData,
                                         flags, size);
        standard->Release();
        if (SUCCEEDED(hr) && helped) {
            try {
                *size += static_cast<DWORD>(sizeof(DWORD) + Header().size());
            } catch (...) {
                return E_OUTOFMEMORY;
            }
        }
        return hr;
    }

    IFACEMETHODIMP MarshalInterface(IStream* stream,
                                    REFIID riid,
                                    void* pv,
                                    DWORD context,
                                    void* contextData,
                                    DWORD flags) noexcept override {
        if (!stream) {
            return E_POINTER;
        }
        const bool helped = Helped(riid, context);
        if (helped) {
            try {
                const std::string& header = Header();
                const DWORD length = static_cast<DWORD>(header.size());
                HRESULT hr = stream->Write(&length, sizeof length, nullptr);
                if (SUCCEEDED(hr)) {
                    hr = stream->Write(header.data(), length, nullptr);
                }
                if (FAILED(hr)) {
                    return hr;
                }
            } catch (...) {
                return E_OUTOFMEMORY;
            }
        }
        IMarshal* standard = nullptr;
        HRESULT hr = Standard(helped ? IID_IDispatch : riid, context, contextData, flags, &standard);
        if (SUCCEEDED(hr)) {
            hr = standard->MarshalInterface(stream, helped ? IID_IDispatch : riid, helped ? object_ : pv, context,
                                            contextData, flags);
            standard->Release();
        }
        return hr;
    }

    // Unmarshaling and releasing marshaled data happen in the helper's class, or in the standard one.
    IFACEMETHODIMP UnmarshalInterface(IStream*, REFIID, void** ppv) noexcept override {
        if (ppv) {
            *ppv = nullptr;
        }
        return E_NOTIMPL;
    }
    IFACEMETHODIMP ReleaseMarshalData(IStream*) noexcept override { return E_NOTIMPL; }

    IFACEMETHODIMP DisconnectObject(DWORD reserved) noexcept override {
        t_disconnecting = true;
        const HRESULT hr = CoDisconnectObject(object_, reserved);
        t_disconnecting = false;
        return hr;
    }

private:
    ~HelperMarshal() override { object_->Release(); }

    // The same answer for the same context on every call COM makes for one marshaling.
    bool Helped(REFIID riid, DWORD context) const noexcept {
        return (riid == IID_IUnknown || riid == IID_IDispatch) && context == MSHCTX_LOCAL && HelperUsable();
    }

    HRESULT Standard(REFIID riid, DWORD context, void* contextData, DWORD flags, IMarshal** standard) noexcept {
        *standard = nullptr;
        return CoGetStandardMarshal(riid, object_, context, contextData, flags, standard);
    }

    const std::string& Header() {
        if (header_.empty()) {
            HelperHeader h;
            h.getDirItemCount = Id(L"GetDirItemCount");
            h.getDirItem = Id(L"GetDirItem");
            h.getDateComponents = Id(L"GetDateComponents");
            // Queueing changes no listing here (only a transfer or MakeDir does): a mirror that queues a
            // changed file keeps its copy of the destination listing rather than ask for each entry again.
            for (const wchar_t* name : {L"GetDirItemCount", L"GetDirItem", L"GetDateComponents", L"GetCurrentDir",
                                        L"GetQueueItemCount", L"SeparateURLComponents", L"AddToQueue", L"ClearQueue"}) {
                h.keepListings.push_back(Id(name));
            }
            // Resolved here: the client's current directory is not the host's.
            const std::wstring trace = Environment(L"FTPAPIHOST_TRACE");
            if (!trace.empty()) {
                wchar_t full[MAX_PATH * 2];
                const DWORD n = GetFullPathNameW(trace.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
                h.tracePath = n > 0 && n < std::size(full) ? std::wstring(full, n) : trace;
            }
            header_ = PackHeader(h);
        }
        return header_;
    }

    std::int32_t Id(const wchar_t* name) const noexcept {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
            return DISPID_UNKNOWN;
        }
        return id;
    }

    IDispatch* const object_;
    std::string header_;
};

}  // namespace

HRESULT CreateHelperMarshal(IDispatch* object, void** marshal) noexcept {
    if (!marshal) {
        return E_POINTER;
    }
    *marshal = nullptr;
    if (t_disconnecting) {
        return E_NOINTERFACE;
    }
    *marshal = static_cast<IMarshal*>(new (std::nothrow) HelperMarshal(object));
    return *marshal ? S_OK : E_OUTOFMEMORY;
}

void CountRoundTrip(const wchar_t* method) noexcept {
    static const HANDLE file = [] {
        const std::wstring path = Environment(L"FTPAPIHOST_ROUNDTRIPS");
        return path.empty() ? INVALID_HANDLE_VALUE
                            : CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    try {
        // Microseconds on the machine's performance counter when the call arrived: where a client's time goes.
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        const auto us =
            static_cast<long long>(static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart));
        const std::string line = std::to_string(us) + " " + common::ToUtf8(method) + "\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } catch (...) {
    }
}

}  // namespace host
