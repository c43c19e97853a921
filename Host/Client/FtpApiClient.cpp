// FtpApiClient.dll: the in-process helper that clients of FtpApiHost.exe load when they unmarshal the host's
// object (see ClientObject.h). The host's /RegServer registers its one class; the DLL registers nothing itself.
#include <windows.h>
#include <objbase.h>

#include <new>

#include "ClientClass.h"
#include "ClientObject.h"
#include "ComObject.h"

namespace host::client {
namespace {

LONG g_moduleRefs = 0;

// One static factory, which lives as long as the module: the reference it starts with is the module's and
// is never given back, so the references COM takes neither delete it nor count for DllCanUnloadNow.
class ClientFactory final : public common::win::ComObject<IClassFactory> {
public:
    IFACEMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        return CreateClientObject(riid, ppv);
    }
    IFACEMETHODIMP LockServer(BOOL lock) noexcept override {
        if (lock) {
            AddModuleRef();
        } else {
            ReleaseModuleRef();
        }
        return S_OK;
    }
};

ClientFactory g_factory;

}  // namespace

void AddModuleRef() noexcept {
    InterlockedIncrement(&g_moduleRefs);
}

void ReleaseModuleRef() noexcept {
    InterlockedDecrement(&g_moduleRefs);
}

}  // namespace host::client

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (clsid != host::kClsidFtpApiClient) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return host::client::g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return host::client::g_moduleRefs == 0 ? S_OK : S_FALSE;
}
