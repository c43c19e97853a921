// IDispatch of "FTP.API": name lookup, argument conversion, results, errors and the call trace.
#include "FtpApiObject.h"

#include <oleauto.h>

#include <cstring>
#include <memory>
#include <new>

#include "ByReference.h"
#include "ClientWire.h"
#include "HostMarshal.h"
#include "ComHelpers.h"
#include "ComObject.h"
#include "Guard.h"
#include "UrlParts.h"

namespace host {
namespace {

// An argument that is missing or does not convert; reported as the HRESULT with puArgErr.
struct ArgumentError {
    // Converted reports a missing argument as DISP_E_PARAMNOTFOUND, an overflowing conversion as
    // DISP_E_OVERFLOW and any other failure as DISP_E_TYPEMISMATCH; Invoke returns this value
    // unchanged.
    HRESULT hr;
    // Counted from 0 in call order, so the trace text adds 1 (the first argument is "Argument 1")
    // and Invoke reverses it for puArgErr, which counts last first: with 3 arguments, index 0
    // becomes 2.
    UINT index;  // call order
};

// The arguments of one Invoke, in call order, and the result.
class Call {
public:
    // params may be null for a call without arguments; Count then gives 0 and every argument read
    // throws ArgumentError without touching rgvarg. result starts empty, so a handler that sets
    // nothing returns VT_EMPTY.
    Call(DISPPARAMS* params, HostState& state, ServerControl& server, IUnknown* self)
        : state(state), server(server), self(self), params_(params) {
        VariantInit(&result);
    }
    // Invoke hands result to the caller only on success and re-inits it, so this clear frees only
    // what a failed or unreturned call left behind.
    ~Call() { VariantClear(&result); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    UINT Count() const noexcept { return params_ ? params_->cArgs : 0; }
    // rgvarg holds the arguments last first.
    VARIANT& Arg(UINT i) const { return params_->rgvarg[Count() - 1 - i]; }

    // Converts a copy, so the caller's VARIANT is left as it was; a BSTR "12" gives 12, and "abc"
    // throws a type mismatch for argument i.
    std::int32_t Int32(UINT i) const {
        const Owned o = Converted(i, VT_I4);
        return V_I4(o.get());
    }
    // A null BSTR reads as an empty string; the length comes from SysStringLen, so embedded null
    // characters are kept.
    std::wstring Text(UINT i) const {
        const Owned o = Converted(i, VT_BSTR);
        return std::wstring(V_BSTR(o.get()) ? V_BSTR(o.get()) : L"", SysStringLen(V_BSTR(o.get())));
    }

    // Writes an output through the argument's reference; a by-value argument has nowhere to go.
    void SetInt32(UINT i, std::int32_t value) const {
        VARIANT v;
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
        Store(i, v);
    }
    void SetText(UINT i, const std::wstring& value) const {
        VARIANT v;
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        if (!V_BSTR(&v)) {
            throw std::bad_alloc();
        }
        // Store copies or converts the value into the caller's storage, so the local BSTR stays
        // ours and is freed right after.
        Store(i, v);
        VariantClear(&v);
    }

    // Each Result setter clears the previous result first, so a handler that sets it twice does
    // not leak a BSTR.
    void ResultInt32(std::int32_t value) {
        VariantClear(&result);
        V_VT(&result) = VT_I4;
        V_I4(&result) = value;
    }
    // Only DoGetDirItem uses VT_I8, for sizes above INT32_MAX.
    void ResultInt64(std::int64_t value) {
        VariantClear(&result);
        V_VT(&result) = VT_I8;
        V_I8(&result) = value;
    }
    void ResultText(const std::wstring& value) {
        VariantClear(&result);
        V_VT(&result) = VT_BSTR;
        V_BSTR(&result) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        if (!V_BSTR(&result)) {
            throw std::bad_alloc();
        }
    }

    // The handlers are plain functions taking a Call, and these are what they reach: the object's
    // own HostState, the process's ServerControl, and the called object for ExitApp.
    HostState& state;
    ServerControl& server;
    IUnknown* self;  // the object called
    VARIANT result;

private:
    using Owned = common::win::UniqueVariant;

    // Works on owned copies that are cleared at scope exit, including when it throws;
    // VariantCopyInd dereferences a VT_BYREF argument, so by-value and by-reference arguments
    // convert alike.
    Owned Converted(UINT i, VARTYPE type) const {
        if (i >= Count()) {
            throw ArgumentError{DISP_E_PARAMNOTFOUND, i};
        }
        Owned plain;
        HRESULT hr = VariantCopyInd(plain.get(), &Arg(i));
        // A VARIANT by reference holds the real argument one level further down.
        if (SUCCEEDED(hr) && plain.vt() == (VT_VARIANT | VT_BYREF)) {
            Owned inner;
            hr = VariantCopyInd(inner.get(), plain.get());
            plain = std::move(inner);
        }
        Owned out;
        if (SUCCEEDED(hr)) {
            hr = VariantChangeType(out.get(), plain.get(), 0, type);
        }
        if (FAILED(hr)) {
            // Overflow is kept apart from mismatch so the caller learns the value was numeric but
            // too large, such as 3000000000 for a 32-bit argument.
            throw ArgumentError{hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH, i};
        }
        return out;
    }

    // An index past the arguments, a by-value argument or a null reference is skipped without
    // error, so a caller passing outputs by value still gets result 0.
    void Store(UINT i, VARIANT& value) const {
        if (i >= Count()) {
            return;
        }
        VARIANT& arg = Arg(i);
        if (!(V_VT(&arg) & VT_BYREF) || !V_BYREF(&arg)) {
            return;
        }
        const VARTYPE target = V_VT(&arg) & ~VT_BYREF;
        // A VT_BYREF|VT_VARIANT slot takes the value with its own type, unless the slot itself
        // refers onward to typed storage.
        if (target == VT_VARIANT) {
            VARIANT* slot = V_VARIANTREF(&arg);
            if (V_VT(slot) & VT_BYREF) {
                // A variant that itself refers to the caller's storage: write there.
                StoreTyped(*slot, value, i);
                return;
            }
            // The copy is made before the slot is cleared, so a failed copy leaves the caller's
            // old value intact.
            VARIANT copy;
            VariantInit(&copy);
            if (FAILED(VariantCopy(&copy, &value))) {
                throw std::bad_alloc();
            }
            // Frees the slot's old contents, such as an earlier BSTR, before the copy's ownership
            // passes to the caller.
            VariantClear(slot);
            *slot = copy;
            return;
        }
        // A typed reference gets the value converted to its type: port 21 written into a
        // VT_BYREF|VT_BSTR arrives as "21".
        StoreTyped(arg, value, i);
    }

    // arg is VT_BYREF of a plain type: convert value to that type and write it through the pointer.
    static void StoreTyped(VARIANT& arg, const VARIANT& value, UINT i) {
        const VARTYPE target = V_VT(&arg) & ~VT_BYREF;
        VARIANT converted;
        VariantInit(&converted);
        // VariantChangeType takes a non-const source, hence the cast; source and destination
        // differ here.
        if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, target))) {
            throw ArgumentError{DISP_E_TYPEMISMATCH, i};
        }
        // A false return is reported as a type mismatch for argument i, like a failed conversion.
        const bool written = WriteThroughReference(arg, converted);
        VariantClear(&converted);
        if (!written) {
            throw ArgumentError{DISP_E_TYPEMISMATCH, i};
        }
    }

    DISPPARAMS* params_;
};

using Handler = void (*)(Call&);

// Invoke checks minArgs and maxArgs before the handler runs; passwordArg and urlArg are call-order
// positions that mark those arguments to CallTrace::DescribeArgument.
struct Method {
    const wchar_t* name;
    UINT minArgs;
    UINT maxArgs;
    Handler handler;
    int passwordArg;  // -1: none
    int urlArg;       // -1: none
};

void DoRegisterEventListener(Call& c) {
    c.ResultInt32(c.state.RegisterEventListener());
}
void DoUnregisterEventListener(Call& c) {
    // Takes the number RegisterEventListener returned.
    c.state.UnregisterEventListener(c.Int32(0));
    c.ResultInt32(0);
}
void DoShowWindow(Call& c) {
    // Any nonzero value passes true, so a Basic True (-1) shows the window.
    c.server.ShowHostWindow(c.Int32(0) != 0);
    c.ResultInt32(0);
}
void DoExitApp(Call& c) {
    // The caller is passed so that ServerControl can tell it from other clients holding objects.
    c.server.RequestExit(c.self);
    c.ResultInt32(0);
}
void DoConnectEx(Call& c) {
    c.ResultInt32(c.state.ConnectEx(c.Text(0), c.Int32(1), c.Text(2), c.Text(3)));
}
void DoChDir(Call& c) {
    c.state.ChDir(c.Int32(0), c.Text(1));
    c.ResultInt32(0);
}
void DoGetCurrentDir(Call& c) {
    c.ResultText(c.state.GetCurrentDir(c.Int32(0)));
}
void DoMakeDir(Call& c) {
    c.state.MakeDir(c.Int32(0), c.Text(1));
    c.ResultInt32(0);
}
void DoGetDirItemCount(Call& c) {
    c.ResultInt32(c.state.GetDirItemCount(c.Int32(0)));
}
void DoGetDirItem(Call& c) {
    // All three arguments are converted before the selector check, so a bad argument is reported
    // before an unknown selector.
    const std::int32_t side = c.Int32(0);
    const std::int32_t index = c.Int32(1);
    const std::int32_t selector = c.Int32(2);
    // Selectors are 0 type, 1 name, 3 size and 4 date; 2 or anything else raises HostFailure,
    // which reaches the caller as DISP_E_EXCEPTION with this text in EXCEPINFO.
    if (selector != 0 && selector != 1 && selector != 3 && selector != 4) {
        throw HostFailure(L"Unknown item selector " + std::to_wstring(selector));
    }
    const DirEntry& entry = c.state.GetDirItem(side, index);
    switch (selector) {
        case 0:
            c.ResultInt32(entry.type);
            break;
        case 1:
            c.ResultText(entry.name);
            break;
        // For example 2147483647 bytes still goes as VT_I4, and 5000000000 as VT_I8.
        case 3:
            // A size that does not fit 32 bits goes out as a 64-bit integer rather than a wrong number.
            if (entry.size <= INT32_MAX) {
                c.ResultInt32(static_cast<std::int32_t>(entry.size));
            } else {
                c.ResultInt64(entry.size);
            }
            break;
        // Only selector 4 reaches here, since the check above lets no other value through.
        default:
            c.ResultText(entry.date);
            break;
    }
}
void DoGetDateComponents(Call& c) {
    const auto t = ParseDateText(c.Text(0));
    // Result 1 means the text did not parse and no output is written; 0 means the six outputs
    // below were stored.
    if (!t) {
        c.ResultInt32(1);
        return;
    }
    // The outputs are arguments 2 to 7 in call order; each one passed by value is skipped by
    // Store.
    c.SetInt32(1, t->year);
    c.SetInt32(2, t->month);
    c.SetInt32(3, t->day);
    c.SetInt32(4, t->hour);
    c.SetInt32(5, t->minute);
    c.SetInt32(6, t->second);
    c.ResultInt32(0);
}
void DoClearQueue(Call& c) {
    c.state.ClearQueue();
    c.ResultInt32(0);
}
void DoAddToQueue(Call& c) {
    // Arguments 2 and 3, the callers' two reserved zeros (QueueReserved), are not read.
    c.state.AddToQueue(c.Int32(0), c.Text(1));
    c.ResultInt32(0);
}
void DoGetQueueItemCount(Call& c) {
    c.ResultInt32(c.state.GetQueueItemCount());
}
void DoTransferQueue(Call& c) {
    c.state.TransferQueue();
    c.ResultInt32(0);
}
void DoSeparateURLComponents(Call& c) {
    UrlParts parts;
    // Result 1 means the URL did not parse, and none of the six outputs is touched.
    if (!ParseUrl(c.Text(0), parts)) {
        c.ResultInt32(1);
        return;
    }
    // The password goes to index 4 and the URL was index 0, matching the table's passwordArg 4 and
    // urlArg 0 for this method.
    c.SetText(1, parts.host);
    c.SetInt32(2, parts.port);
    c.SetText(3, parts.user);
    c.SetText(4, parts.password);
    c.SetText(5, parts.directory);
    c.SetText(6, parts.filename);
    c.ResultInt32(0);
}

// Private, for the in-process helper (HostMarshal.h): GetDirItemCount's answer and the side's whole listing
// in its second argument, read through the same state calls as GetDirItemCount and GetDirItem.
void DoGetSideListing(Call& c) {
    const std::int32_t side = c.Int32(0);
    // Errors from either state call propagate as they would from GetDirItemCount or GetDirItem.
    const std::int32_t count = c.state.GetDirItemCount(side);
    Listing listing;
    listing.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        listing.push_back(c.state.GetDirItem(side, i));
    }
    // The packed text goes into argument 2 by reference; the result carries the count, as
    // GetDirItemCount's does.
    c.SetText(1, PackListing(listing));
    c.ResultInt32(count);
}
// Traced under GetDirItemCount's name with its one argument, since that is the call the client made.
constexpr Method kSideListing = {L"GetDirItemCount", 2, 2, DoGetSideListing, -1, -1};

// DISPIDs are the table index + 1.
constexpr Method kMethods[] = {
    {L"RegisterEventListener", 0, 0, DoRegisterEventListener, -1, -1},
    {L"UnregisterEventListener", 1, 1, DoUnregisterEventListener, -1, -1},
    {L"ShowWindow", 1, 1, DoShowWindow, -1, -1},
    {L"ExitApp", 0, 0, DoExitApp, -1, -1},
    {L"ConnectEx", 4, 4, DoConnectEx, 3, -1},
    {L"ChDir", 2, 2, DoChDir, -1, -1},
    {L"GetCurrentDir", 1, 1, DoGetCurrentDir, -1, -1},
    {L"MakeDir", 2, 2, DoMakeDir, -1, -1},
    {L"GetDirItemCount", 1, 1, DoGetDirItemCount, -1, -1},
    {L"GetDirItem", 3, 3, DoGetDirItem, -1, -1},
    {L"GetDateComponents", 7, 7, DoGetDateComponents, -1, -1},
    {L"ClearQueue", 0, 0, DoClearQueue, -1, -1},
    {L"AddToQueue", 2, 4, DoAddToQueue, -1, 1},
    {L"GetQueueItemCount", 0, 0, DoGetQueueItemCount, -1, -1},
    {L"TransferQueue", 0, 0, DoTransferQueue, -1, -1},
    {L"SeparateURLComponents", 7, 7, DoSeparateURLComponents, 4, 0},
};
// Valid public DISPIDs are 1 to kMethodCount; kDispidSideListing lies outside that range and is
// checked apart in Invoke.
constexpr DISPID kMethodCount = static_cast<DISPID>(std::size(kMethods));

// A null info is allowed. Only scode is set, since an EXCEPINFO carries either a wCode or an
// scode, not both.
void FillException(EXCEPINFO* info, const std::wstring& description) noexcept {
    if (!info) {
        return;
    }
    *info = EXCEPINFO{};
    info->bstrSource = SysAllocString(kProgId);
    info->bstrDescription = SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
    info->scode = E_FAIL;
}

class FtpApiObject final : public common::win::ComObject<IDispatch> {
public:
    // Registers with the server before any client can call it; the destructor unregisters.
    FtpApiObject(std::shared_ptr<HostState> state, CallTrace& trace, ServerControl& server) noexcept
        : state_(std::move(state)), trace_(trace), server_(server) {
        server_.ObjectCreated(this);
    }

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        // IMarshal requests go to CreateHelperMarshal instead of the base class; every other
        // interface goes through ComObject.
        if (ppv && riid == IID_IMarshal) {
            return CreateHelperMarshal(this, ppv);
        }
        return ComObject::QueryInterface(riid, ppv);
    }

    // No type library: callers must bind through GetIDsOfNames.
    IFACEMETHODIMP GetTypeInfoCount(UINT* count) noexcept override {
        if (!count) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    IFACEMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override {
        if (info) {
            *info = nullptr;
        }
        return DISP_E_BADINDEX;
    }

    // Matching ignores case, so "getdiritemcount" resolves too; GetDirItemCount resolves to 9,
    // never to kDispidSideListing.
    IFACEMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override {
        if (!names || !ids || count == 0) {
            return E_INVALIDARG;
        }
        HRESULT hr = S_OK;
        ids[0] = DISPID_UNKNOWN;
        for (DISPID i = 0; i < kMethodCount; ++i) {
            if (names[0] && _wcsicmp(names[0], kMethods[i].name) == 0) {
                ids[0] = i + 1;
            }
        }
        if (ids[0] == DISPID_UNKNOWN) {
            hr = DISP_E_UNKNOWNNAME;
        }
        // The methods take positional arguments only.
        for (UINT i = 1; i < count; ++i) {
            // Asking for any named argument thus fails the whole lookup with DISP_E_UNKNOWNNAME,
            // even when the method name was found.
            ids[i] = DISPID_UNKNOWN;
            hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    IFACEMETHODIMP Invoke(DISPID id,
                          REFIID riid,
                          LCID,
                          WORD flags,
                          DISPPARAMS* params,
                          VARIANT* result,
                          EXCEPINFO* exception,
                          UINT* argError) noexcept override {
        // IDispatch requires IID_NULL here.
        if (riid != IID_NULL) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        // The private DISPID skips the table's range check.
        const bool sideListing = id == kDispidSideListing;
        if (!sideListing && (id < 1 || id > kMethodCount)) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Both method calls and property gets are accepted, so a caller may read GetQueueItemCount
        // as a property; puts are refused.
        if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) {
            return DISP_E_MEMBERNOTFOUND;
        }
        if (params && params->cNamedArgs > 0) {
            return DISP_E_NONAMEDARGS;
        }
        const Method& method = sideListing ? kSideListing : kMethods[id - 1];
        CountRoundTrip(sideListing ? L"(side listing)" : method.name);
        // Exceptions other than the two caught below leave the lambda, and GuardHresult turns them
        // into the returned HRESULT.
        return common::win::GuardHresult([&] {
            Call call(params, *state_, server_, this);
            std::wstring line;
            // The line is built before the handler runs, so arguments are described as passed,
            // before any output is written into them.
            if (trace_.enabled()) {
                line = method.name;
                // For the side listing only argument 0, the side, is traced, matching the
                // one-argument GetDirItemCount the client made.
                for (UINT i = 0; i < call.Count() && !(sideListing && i > 0); ++i) {
                    line += L" " + CallTrace::DescribeArgument(call.Arg(i), static_cast<int>(i) == method.passwordArg,
                                                               static_cast<int>(i) == method.urlArg);
                }
                line += L" -> ";
            }
            HRESULT hr = S_OK;
            std::wstring error;
            // AddToQueue, for example, accepts 2 to 4 arguments, and GetDateComponents exactly 7.
            if (call.Count() < method.minArgs || call.Count() > method.maxArgs) {
                hr = DISP_E_BADPARAMCOUNT;
                error = L"Wrong number of arguments";
            } else {
                try {
                    method.handler(call);
                } catch (const HostFailure& failure) {
                    hr = DISP_E_EXCEPTION;
                    error = failure.Text();
                    FillException(exception, error);
                } catch (const ArgumentError& bad) {
                    // An argument error fills no EXCEPINFO; its text only goes to the trace.
                    hr = bad.hr;
                    error = L"Argument " + std::to_wstring(bad.index + 1) + L" does not convert";
                    if (argError) {
                        *argError = call.Count() - 1 - bad.index;
                    }
                }
            }
            if (trace_.enabled()) {
                trace_.Write(
                    line + (FAILED(hr) ? L"ERROR " + CallTrace::Quote(error) : CallTrace::DescribeResult(call.result)));
            }
            // The result is moved, not copied: the caller owns it now, and call.result is
            // re-inited so the Call destructor does not free it. On failure pvarResult is left
            // untouched.
            if (SUCCEEDED(hr) && result) {
                VariantInit(result);
                *result = call.result;
                VariantInit(&call.result);
            }
            return hr;
        });
    }

private:
    // Private, so the object ends only through its own reference counting.
    ~FtpApiObject() override {
        // What it queued stays for anyone's TransferQueue; the state lives on with those items.
        state_->Detach();
        server_.ObjectReleased(this);
    }

    std::shared_ptr<HostState> state_;
    CallTrace& trace_;
    ServerControl& server_;
};

class FtpApiFactory final : public common::win::ComObject<IClassFactory> {
public:
    FtpApiFactory(SharedState& shared, CallTrace& trace, ServerControl& server) noexcept
        : shared_(shared), trace_(trace), server_(server) {}

    IFACEMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        // Aggregation is not supported.
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        std::shared_ptr<HostState> state;
        // The lambda only returns S_OK, so a failure here can only come from a throwing HostState
        // constructor, which GuardHresult turns into a failing HRESULT.
        const HRESULT made = common::win::GuardHresult([&] {
            state = std::make_shared<HostState>(shared_);
            return S_OK;
        });
        if (FAILED(made)) {
            return made;
        }
        // Each instance gets a HostState of its own, built over the one SharedState.
        FtpApiObject* object = new (std::nothrow) FtpApiObject(std::move(state), trace_, server_);
        if (!object) {
            return E_OUTOFMEMORY;
        }
        // QueryInterface adds the caller's reference and Release drops the creating one, so a
        // failed QueryInterface destroys the object.
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    // Each lock adds a server reference and each unlock releases one.
    IFACEMETHODIMP LockServer(BOOL lock) noexcept override {
        if (lock) {
            server_.AddServerRef();
        } else {
            server_.ReleaseServerRef();
        }
        return S_OK;
    }

private:
    SharedState& shared_;
    CallTrace& trace_;
    ServerControl& server_;
};

}  // namespace

HRESULT CreateFtpApiClassFactory(SharedState& shared,
                                 CallTrace& trace,
                                 ServerControl& server,
                                 IClassFactory** factory) noexcept {
    if (!factory) {
        return E_POINTER;
    }
    *factory = new (std::nothrow) FtpApiFactory(shared, trace, server);
    // A failed nothrow new leaves the pointer null, reported as E_OUTOFMEMORY.
    return *factory ? S_OK : E_OUTOFMEMORY;
}

}  // namespace host
