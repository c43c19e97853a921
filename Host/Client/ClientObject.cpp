// The in-process object of FtpApiClient.dll; see ClientObject.h. Arguments are read and outputs written
// exactly as the host's own Invoke does (Host/FtpApiObject.cpp), so that a call gets the same answer here
// as there.
#include "ClientObject.h"

#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ByReference.h"
#include "CallTrace.h"
#include "ClientWire.h"
#include "ComObject.h"
#include "Listing.h"

namespace host::client {
namespace {

class OwnedVariant {
public:
    OwnedVariant() noexcept { VariantInit(&v); }
    ~OwnedVariant() { VariantClear(&v); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    VARIANT v;
};

// As the host converts an argument: through its reference if it has one, a VARIANT by reference one level
// further down. False where the host would report an argument error.
bool ConvertLikeHost(VARIANT& arg, VARTYPE type, VARIANT& out) {
    OwnedVariant plain;
    HRESULT hr = VariantCopyInd(&plain.v, &arg);
    if (SUCCEEDED(hr) && V_VT(&plain.v) == (VT_VARIANT | VT_BYREF)) {
        OwnedVariant inner;
        hr = VariantCopyInd(&inner.v, &plain.v);
        std::swap(plain.v, inner.v);
    }
    return SUCCEEDED(hr) && SUCCEEDED(VariantChangeType(&out, &plain.v, 0, type));
}

std::optional<std::int32_t> Int32LikeHost(VARIANT& arg) {
    OwnedVariant out;
    if (!ConvertLikeHost(arg, VT_I4, out.v)) {
        return std::nullopt;
    }
    return V_I4(&out.v);
}

std::optional<std::wstring> TextLikeHost(VARIANT& arg) {
    OwnedVariant out;
    if (!ConvertLikeHost(arg, VT_BSTR, out.v)) {
        return std::nullopt;
    }
    return std::wstring(V_BSTR(&out.v) ? V_BSTR(&out.v) : L"", SysStringLen(V_BSTR(&out.v)));
}

// One output of GetDateComponents as the host would write it, prepared before anything is written: the
// host writes outputs one by one and stops at the first it cannot write, so a call with such an output
// goes to the host to fail there in the host's way.
struct PendingOutput {
    enum class Kind { Nowhere, Slot, Typed } kind = Kind::Nowhere;
    VARIANT* arg = nullptr;
    OwnedVariant converted;
};

bool PrepareOutput(VARIANT& arg, std::int32_t value, PendingOutput& out) {
    out.arg = &arg;
    if (!(V_VT(&arg) & VT_BYREF) || !V_BYREF(&arg)) {
        return true;  // a by-value argument has nowhere to go
    }
    const VARTYPE target = V_VT(&arg) & ~VT_BYREF;
    if (target == VT_VARIANT) {
        // A variant that itself refers to further storage: left to the host.
        if (V_VT(V_VARIANTREF(&arg)) & VT_BYREF) {
            return false;
        }
        out.kind = PendingOutput::Kind::Slot;
        return true;
    }
    if (!IsWritableReferenceType(target)) {
        return false;
    }
    VARIANT source;
    V_VT(&source) = VT_I4;
    V_I4(&source) = value;
    if (FAILED(VariantChangeType(&out.converted.v, &source, 0, target))) {
        return false;
    }
    out.kind = PendingOutput::Kind::Typed;
    return true;
}

void WriteOutput(PendingOutput& out, std::int32_t value) {
    VARIANT& arg = *out.arg;
    switch (out.kind) {
        case PendingOutput::Kind::Nowhere:
            return;
        case PendingOutput::Kind::Slot: {
            VARIANT* slot = V_VARIANTREF(&arg);
            VariantClear(slot);
            V_VT(slot) = VT_I4;
            V_I4(slot) = value;
            return;
        }
        case PendingOutput::Kind::Typed:
            break;
    }
    WriteThroughReference(arg, out.converted.v);  // the type was checked when the output was prepared
}

struct Snapshot {
    Listing listing;
    std::set<std::wstring> dates;
};

class ClientObject final : public common::win::ComObject<IDispatch, IMarshal> {
public:
    ClientObject() noexcept { AddModuleRef(); }

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (riid == IID_IMarshal && proxy_) {
            // IMarshal is only for unmarshaling into. Passed on to another apartment, the object goes by
            // standard marshaling like any other, so that its proxy is never used outside its own apartment.
            return NoInterface(ppv);
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    // IDispatch
    IFACEMETHODIMP GetTypeInfoCount(UINT* count) noexcept override {
        return proxy_ ? proxy_->GetTypeInfoCount(count) : E_UNEXPECTED;
    }
    IFACEMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept override {
        return proxy_ ? proxy_->GetTypeInfo(index, lcid, info) : E_UNEXPECTED;
    }
    IFACEMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) noexcept override {
        return proxy_ ? proxy_->GetIDsOfNames(riid, names, count, lcid, ids) : E_UNEXPECTED;
    }
    IFACEMETHODIMP Invoke(DISPID id,
                          REFIID riid,
                          LCID lcid,
                          WORD flags,
                          DISPPARAMS* params,
                          VARIANT* result,
                          EXCEPINFO* exception,
                          UINT* argError) noexcept override {
        if (!proxy_) {
            return E_UNEXPECTED;
        }
        try {
            const bool plainCall = header_ && riid == IID_NULL && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) &&
                                   params && params->cNamedArgs == 0;
            if (plainCall && id == header_->getDirItemCount && params->cArgs == 1 && listingWorks_) {
                return ListSide(lcid, flags, params, result, exception, argError);
            }
            if (plainCall && id == header_->getDirItem && params->cArgs == 3 && AnswerDirItem(*params, result)) {
                return S_OK;
            }
            if (plainCall && id == header_->getDateComponents && params->cArgs == 7 &&
                AnswerDateComponents(*params, result)) {
                return S_OK;
            }
            if (!header_ || header_->keepListings.end() ==
                                std::find(header_->keepListings.begin(), header_->keepListings.end(), id)) {
                DropSnapshots();
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
        return proxy_->Invoke(id, riid, lcid, flags, params, result, exception, argError);
    }

    // IMarshal: only the unmarshaling side; the host does the marshaling.
    IFACEMETHODIMP GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID*) noexcept override { return E_NOTIMPL; }
    IFACEMETHODIMP GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD*) noexcept override { return E_NOTIMPL; }
    IFACEMETHODIMP MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) noexcept override {
        return E_NOTIMPL;
    }
    IFACEMETHODIMP UnmarshalInterface(IStream* stream, REFIID riid, void** ppv) noexcept override {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (!stream || proxy_) {
            return E_UNEXPECTED;
        }
        try {
            std::string header;
            HRESULT hr = ReadHeader(stream, header);
            if (FAILED(hr)) {
                return hr;
            }
            hr = CoUnmarshalInterface(stream, IID_IDispatch, reinterpret_cast<void**>(&proxy_));
            if (FAILED(hr)) {
                proxy_ = nullptr;
                return hr;
            }
            // A header of another version leaves a plain forwarder, which is still right.
            header_ = UnpackHeader(header);
            if (header_ && !header_->tracePath.empty()) {
                trace_ = std::make_unique<CallTrace>(header_->tracePath);
            }
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return QueryInterface(riid, ppv);
    }
    IFACEMETHODIMP ReleaseMarshalData(IStream* stream) noexcept override {
        if (!stream) {
            return E_POINTER;
        }
        try {
            std::string header;
            const HRESULT hr = ReadHeader(stream, header);
            return FAILED(hr) ? hr : CoReleaseMarshalData(stream);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    IFACEMETHODIMP DisconnectObject(DWORD) noexcept override { return S_OK; }

private:
    ~ClientObject() override {
        if (proxy_) {
            proxy_->Release();
        }
        ReleaseModuleRef();
    }

    static HRESULT ReadHeader(IStream* stream, std::string& header) {
        DWORD length = 0;
        ULONG read = 0;
        HRESULT hr = stream->Read(&length, sizeof length, &read);
        if (FAILED(hr) || read != sizeof length || length > 0x100000) {
            return FAILED(hr) ? hr : E_FAIL;
        }
        header.resize(length);
        read = 0;
        hr = stream->Read(header.data(), length, &read);
        return FAILED(hr) ? hr : read == length ? S_OK : E_FAIL;
    }

    void DropSnapshots() {
        AcquireSRWLockExclusive(&lock_);
        snapshots_.clear();
        ++generation_;
        ReleaseSRWLockExclusive(&lock_);
    }

    // GetDirItemCount: the host's private method answers it and hands over the whole listing as well.
    HRESULT ListSide(LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argError) {
        AcquireSRWLockShared(&lock_);
        const std::uint64_t generation = generation_;
        ReleaseSRWLockShared(&lock_);

        BSTR packed = nullptr;
        VARIANT args[2];  // last argument first: the listing's slot, then the side as the client gave it
        V_VT(&args[0]) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&args[0]) = &packed;
        args[1] = params->rgvarg[0];
        DISPPARAMS listingParams{args, nullptr, 2, 0};
        OwnedVariant count;
        UINT hostArgError = 0;
        const HRESULT hr = proxy_->Invoke(kDispidSideListing, IID_NULL, lcid, flags, &listingParams, &count.v,
                                          exception, &hostArgError);
        std::unique_ptr<OLECHAR, decltype(&SysFreeString)> packedOwner(packed, &SysFreeString);
        if (hr == DISP_E_MEMBERNOTFOUND) {
            // A host without the method: every call goes to it from now on.
            listingWorks_ = false;
            DropSnapshots();
            return proxy_->Invoke(header_->getDirItemCount, IID_NULL, lcid, flags, params, result, exception, argError);
        }
        if (FAILED(hr)) {
            DropSnapshots();
            // The host counted the side as the second of two arguments, the client as the only one.
            if (argError && hostArgError >= 1 &&
                (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTFOUND)) {
                *argError = hostArgError - 1;
            }
            return hr;
        }
        std::optional<Listing> listing =
            UnpackListing(std::wstring_view(packed ? packed : L"", packed ? SysStringLen(packed) : 0));
        const std::optional<std::int32_t> side = Int32LikeHost(params->rgvarg[0]);
        AcquireSRWLockExclusive(&lock_);
        if (side) {
            snapshots_.erase(*side);
        }
        // Not kept when a call made in between (a nested one, while this one waited) changed what the host holds.
        if (side && listing && generation == generation_ && V_VT(&count.v) == VT_I4 &&
            listing->size() == static_cast<std::size_t>(V_I4(&count.v))) {
            Snapshot& snapshot = snapshots_[*side];
            snapshot.listing = std::move(*listing);
            for (const DirEntry& entry : snapshot.listing) {
                snapshot.dates.insert(entry.date);
            }
        }
        ReleaseSRWLockExclusive(&lock_);
        if (result) {
            VariantInit(result);
            *result = count.v;
            VariantInit(&count.v);
        }
        return S_OK;
    }

    // The host's GetDirItem, from the snapshot; false to let the host answer.
    bool AnswerDirItem(DISPPARAMS& params, VARIANT* result) {
        VARIANT& sideArg = params.rgvarg[2];
        VARIANT& indexArg = params.rgvarg[1];
        VARIANT& selectorArg = params.rgvarg[0];
        const auto side = Int32LikeHost(sideArg);
        const auto index = side ? Int32LikeHost(indexArg) : std::nullopt;
        const auto selector = index ? Int32LikeHost(selectorArg) : std::nullopt;
        if (!selector || (*selector != 0 && *selector != 1 && *selector != 3 && *selector != 4)) {
            return false;
        }
        OwnedVariant value;
        {
            AcquireSRWLockShared(&lock_);
            struct Unlock {
                SRWLOCK* lock;
                ~Unlock() { ReleaseSRWLockShared(lock); }
            } unlock{&lock_};
            const auto found = snapshots_.find(*side);
            if (found == snapshots_.end() || *index < 0 ||
                static_cast<std::size_t>(*index) >= found->second.listing.size()) {
                return false;
            }
            const DirEntry& entry = found->second.listing[static_cast<std::size_t>(*index)];
            switch (*selector) {
                case 0:
                    V_VT(&value.v) = VT_I4;
                    V_I4(&value.v) = entry.type;
                    break;
                case 1:
                    V_VT(&value.v) = VT_BSTR;
                    V_BSTR(&value.v) = SysAllocStringLen(entry.name.data(), static_cast<UINT>(entry.name.size()));
                    break;
                case 3:
                    // As the host: a size above 32 bits goes out as a 64-bit integer.
                    if (entry.size <= INT32_MAX) {
                        V_VT(&value.v) = VT_I4;
                        V_I4(&value.v) = static_cast<std::int32_t>(entry.size);
                    } else {
                        V_VT(&value.v) = VT_I8;
                        V_I8(&value.v) = entry.size;
                    }
                    break;
                default:
                    V_VT(&value.v) = VT_BSTR;
                    V_BSTR(&value.v) = SysAllocStringLen(entry.date.data(), static_cast<UINT>(entry.date.size()));
                    break;
            }
            if (V_VT(&value.v) == VT_BSTR && !V_BSTR(&value.v)) {
                throw std::bad_alloc();
            }
        }
        if (trace_ && trace_->enabled()) {
            trace_->Write(L"GetDirItem " + CallTrace::DescribeArgument(sideArg, false, false) + L" " +
                          CallTrace::DescribeArgument(indexArg, false, false) + L" " +
                          CallTrace::DescribeArgument(selectorArg, false, false) + L" -> " +
                          CallTrace::DescribeResult(value.v));
        }
        if (result) {
            VariantInit(result);
            *result = value.v;
            VariantInit(&value.v);
        }
        return true;
    }

    // The host's GetDateComponents for a date text of a snapshot; false to let the host answer.
    bool AnswerDateComponents(DISPPARAMS& params, VARIANT* result) {
        // rgvarg holds the arguments last first: the text is the 7th from the end.
        VARIANT& textArg = params.rgvarg[6];
        const std::optional<std::wstring> text = TextLikeHost(textArg);
        if (!text) {
            return false;
        }
        {
            AcquireSRWLockShared(&lock_);
            bool known = false;
            for (const auto& [side, snapshot] : snapshots_) {
                known = known || snapshot.dates.count(*text) > 0;
            }
            ReleaseSRWLockShared(&lock_);
            if (!known) {
                return false;
            }
        }
        const std::optional<DateTime> t = ParseDateText(*text);
        const std::int32_t values[6] = {t ? t->year : 0, t ? t->month : 0,  t ? t->day : 0,
                                        t ? t->hour : 0, t ? t->minute : 0, t ? t->second : 0};
        PendingOutput outputs[6];
        if (t) {
            for (int i = 0; i < 6; ++i) {
                if (!PrepareOutput(params.rgvarg[5 - i], values[i], outputs[i])) {
                    return false;
                }
            }
        }
        std::wstring line;
        if (trace_ && trace_->enabled()) {
            line = L"GetDateComponents";
            for (int i = 6; i >= 0; --i) {
                line += L" " + CallTrace::DescribeArgument(params.rgvarg[i], false, false);
            }
        }
        if (t) {
            for (int i = 0; i < 6; ++i) {
                WriteOutput(outputs[i], values[i]);
            }
        }
        VARIANT value;
        V_VT(&value) = VT_I4;
        V_I4(&value) = t ? 0 : 1;
        if (trace_ && trace_->enabled()) {
            trace_->Write(line + L" -> " + CallTrace::DescribeResult(value));
        }
        if (result) {
            VariantInit(result);
            *result = value;
        }
        return true;
    }

    IDispatch* proxy_ = nullptr;
    std::optional<HelperHeader> header_;
    std::unique_ptr<CallTrace> trace_;
    std::atomic<bool> listingWorks_ = true;
    // Clients in a multithreaded apartment may call from several threads at once. Never held across a
    // call to the host: an apartment that waits for the host may be called again meanwhile.
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::map<std::int32_t, Snapshot> snapshots_;
    std::uint64_t generation_ = 0;
};

}  // namespace

HRESULT CreateClientObject(REFIID riid, void** ppv) noexcept {
    ClientObject* object = new (std::nothrow) ClientObject();
    if (!object) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

}  // namespace host::client
