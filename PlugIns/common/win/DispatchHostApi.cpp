// The one place that calls the host through IDispatch. Every method of HostApi becomes a call by name with
// variant arguments in the exact forms the programs were tested with; names are looked up once per object,
// arguments are reversed in one spot (Invoke), by-reference arguments point at storage this file owns and
// are copied back after the call, and every failure becomes a HostError with the text the user will see.
#include "DispatchHostApi.h"

#include <deque>
#include <map>
#include <vector>

#include "ComHelpers.h"

namespace common::win {

namespace {

// Every failure that carries only a status code goes through here, so the user sees the system's
// wording or ErrorText's fallback.
[[noreturn]] void ThrowHr(HRESULT hr) {
    throw HostError(ErrorText(hr));
}

// The arguments of one call, in call order, with storage for what the by-reference ones point at.
class Args {
public:
    Args() = default;
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    // Each by-value VARIANT owns its contents (such as a BSTR from Str) and is cleared; the
    // by-reference ones point into longs_ and bstrs_, which are released separately, so they are
    // skipped.
    ~Args() {
        for (auto& v : values_) {
            if (!(V_VT(&v) & VT_BYREF)) {
                VariantClear(&v);
            }
        }
        // The callee may have freed a by-reference BSTR and put a new one in its slot; the slot owns it now.
        for (BSTR b : bstrs_) {
            SysFreeString(b);
        }
    }

    void I2(std::int16_t value) {
        VARIANT& v = Add();
        V_VT(&v) = VT_I2;
        V_I2(&v) = value;
    }
    void I4(std::int32_t value) {
        VARIANT& v = Add();
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
    }
    // A failed copy throws before any call is made, with the slot already in values_ holding a
    // null BSTR.
    void Str(const std::wstring& value) {
        VARIANT& v = Add();
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        if (!V_BSTR(&v)) {
            ThrowHr(E_OUTOFMEMORY);
        }
    }
    // By reference: the callee may write; Apply() copies what it wrote back to the caller's variable.
    void RefI4(std::int32_t& target) {
        // VT_I4 by reference needs a LONG*, so a LONG copy of target is kept in longs_; a deque
        // keeps each element's address fixed while later arguments are added, which a vector would
        // not.
        longs_.push_back(target);
        VARIANT& v = Add();
        V_VT(&v) = VT_I4 | VT_BYREF;
        V_I4REF(&v) = &longs_.back();
        applyI4_.push_back({&longs_.back(), &target});
    }
    void RefStr(std::wstring& target) {
        // The callee receives the address of this slot in bstrs_ and may replace the string in it;
        // the destructor frees whatever the slot holds after the call.
        bstrs_.push_back(SysAllocStringLen(target.data(), static_cast<UINT>(target.size())));
        if (!bstrs_.back()) {
            ThrowHr(E_OUTOFMEMORY);
        }
        VARIANT& v = Add();
        V_VT(&v) = VT_BSTR | VT_BYREF;
        V_BSTRREF(&v) = &bstrs_.back();
        applyStr_.push_back({&bstrs_.back(), &target});
    }

    // Copies what the callee left in each by-reference slot back into the caller's variables; Call
    // runs this only after Invoke succeeded, so a failed call leaves the caller's variables as
    // they were.
    void Apply() {
        for (auto& [from, to] : applyI4_) {
            *to = static_cast<std::int32_t>(*from);
        }
        for (auto& [from, to] : applyStr_) {
            *to = *from ? std::wstring(*from, SysStringLen(*from)) : std::wstring();
        }
    }

    // Call order here; IDispatch::Invoke wants the last argument first.
    std::vector<VARIANT> Reversed() const { return {values_.rbegin(), values_.rend()}; }

private:
    // Every argument starts as VT_EMPTY, so the destructor can clear a slot even when filling it
    // failed.
    VARIANT& Add() {
        values_.emplace_back();
        VariantInit(&values_.back());
        return values_.back();
    }

    // values_ is in call order and owns the by-value contents; longs_ and bstrs_ hold what the
    // by-reference VARIANTs point at, and applyI4_ and applyStr_ pair each such slot with the
    // caller's variable.
    std::deque<VARIANT> values_;
    std::deque<LONG> longs_;
    std::deque<BSTR> bstrs_;
    std::vector<std::pair<LONG*, std::int32_t*>> applyI4_;
    std::vector<std::pair<BSTR*, std::wstring*>> applyStr_;
};

// Turns a result into the type the caller asked for, as an automation conversion does ("Type mismatch",
// "Overflow"); an empty result converts to 0 or the empty text.
std::int64_t ToNumber(UniqueVariant& result, VARTYPE vt) {
    // With no flags, VariantChangeType follows the automation conversion rules, so a text such as
    // "42" converts to 42; a failed conversion throws with the text of that HRESULT.
    UniqueVariant converted;
    const HRESULT hr = VariantChangeType(converted.get(), result.get(), 0, vt);
    if (FAILED(hr)) {
        ThrowHr(hr);
    }
    // Callers here ask only for VT_I4 or VT_I8, so the member read is the one the conversion
    // filled.
    return vt == VT_I8 ? V_I8(converted.get()) : V_I4(converted.get());
}

std::int32_t ToInt32Result(UniqueVariant& result) {
    // The VT_I4 conversion already fits 32 bits, so this narrowing loses nothing; a larger result
    // has already thrown with the overflow text.
    return static_cast<std::int32_t>(ToNumber(result, VT_I4));
}

std::wstring ToText(UniqueVariant& result) {
    UniqueVariant converted;
    const HRESULT hr = VariantChangeType(converted.get(), result.get(), 0, VT_BSTR);
    if (FAILED(hr)) {
        ThrowHr(hr);
    }
    BSTR b = V_BSTR(converted.get());
    // The converted value may hold a null BSTR, which stands for the empty text.
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring();
}

class DispatchHostApi final : public HostApi {
public:
    explicit DispatchHostApi(ComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

    // Each method fills Args in the host method's parameter order; Call does the name lookup, the
    // reversing and the copying back.
    std::int32_t RegisterEventListener() override {
        Args a;
        auto r = Call(L"RegisterEventListener", a);
        return ToInt32Result(r);
    }
    void UnregisterEventListener(std::int32_t id) override {
        Args a;
        a.I4(id);
        Call(L"UnregisterEventListener", a);
    }
    std::int32_t ShowWindow(std::int16_t mode) override {
        Args a;
        a.I2(mode);
        auto r = Call(L"ShowWindow", a);
        return ToInt32Result(r);
    }
    void ExitApp() override {
        Args a;
        Call(L"ExitApp", a);
    }
    // All four go by reference, so the host may rewrite host, port, user and password, and the new
    // values reach the caller through Apply.
    std::int32_t ConnectEx(std::wstring& host,
                           std::int32_t& port,
                           std::wstring& user,
                           std::wstring& password) override {
        Args a;
        a.RefStr(host);
        a.RefI4(port);
        a.RefStr(user);
        a.RefStr(password);
        auto r = Call(L"ConnectEx", a);
        return ToInt32Result(r);
    }
    // ChDir is called in three argument shapes: a 16-bit side by value here, a 32-bit side by
    // reference in ChDirRef, and the fixed text ".." by value in ChDirUp.
    std::int32_t ChDir(std::int16_t side, std::wstring& path) override {
        Args a;
        a.I2(side);
        a.RefStr(path);
        auto r = Call(L"ChDir", a);
        return ToInt32Result(r);
    }
    void ChDirRef(std::int32_t& side, std::wstring& name) override {
        Args a;
        a.RefI4(side);
        a.RefStr(name);
        Call(L"ChDir", a);
    }
    void ChDirUp(std::int32_t& side) override {
        Args a;
        a.RefI4(side);
        a.Str(L"..");
        Call(L"ChDir", a);
    }
    std::wstring GetCurrentDir(std::int32_t& side) override {
        Args a;
        a.RefI4(side);
        auto r = Call(L"GetCurrentDir", a);
        return ToText(r);
    }
    // Same host method as GetCurrentDir, but the side goes by value as a 16-bit integer.
    std::wstring GetCurrentDir16(std::int16_t side) override {
        Args a;
        a.I2(side);
        auto r = Call(L"GetCurrentDir", a);
        return ToText(r);
    }
    void MakeDir(std::int32_t& side, std::wstring& name) override {
        Args a;
        a.RefI4(side);
        a.RefStr(name);
        Call(L"MakeDir", a);
    }
    std::int32_t GetDirItemCount(std::int32_t& side) override {
        Args a;
        a.RefI4(side);
        auto r = Call(L"GetDirItemCount", a);
        return ToInt32Result(r);
    }
    // GetDirItem serves both numbers and texts; the host decides from selector what it returns,
    // and the result is converted to a 64-bit number here or to text in GetDirItemText.
    std::int64_t GetDirItemNumber(std::int32_t& side, std::int32_t& index, std::int16_t selector) override {
        Args a;
        a.RefI4(side);
        a.RefI4(index);
        a.I2(selector);
        auto r = Call(L"GetDirItem", a);
        return ToNumber(r, VT_I8);
    }
    std::wstring GetDirItemText(std::int32_t& side, std::int32_t& index, std::int16_t selector) override {
        Args a;
        a.RefI4(side);
        a.RefI4(index);
        a.I2(selector);
        auto r = Call(L"GetDirItem", a);
        return ToText(r);
    }
    void GetDateComponents(std::wstring& date,
                           std::int32_t& year,
                           std::int32_t& month,
                           std::int32_t& day,
                           std::int32_t& hour,
                           std::int32_t& minute,
                           std::int32_t& second) override {
        Args a;
        a.RefStr(date);
        a.RefI4(year);
        a.RefI4(month);
        a.RefI4(day);
        a.RefI4(hour);
        a.RefI4(minute);
        a.RefI4(second);
        Call(L"GetDateComponents", a);
    }
    std::int32_t ClearQueue() override {
        Args a;
        auto r = Call(L"ClearQueue", a);
        return ToInt32Result(r);
    }
    // AddToQueue and AddUrlToQueue call the same host method; here side is a 32-bit reference and
    // the name a value, there side is a 16-bit value and the URL a reference.
    std::int32_t AddToQueue(std::int32_t& side,
                            const std::wstring& name,
                            std::int16_t reserved1,
                            std::int16_t reserved2) override {
        Args a;
        a.RefI4(side);
        a.Str(name);
        a.I2(reserved1);
        a.I2(reserved2);
        auto r = Call(L"AddToQueue", a);
        return ToInt32Result(r);
    }
    std::int32_t AddUrlToQueue(std::int16_t side,
                               std::wstring& url,
                               std::int16_t reserved1,
                               std::int16_t reserved2) override {
        Args a;
        a.I2(side);
        a.RefStr(url);
        a.I2(reserved1);
        a.I2(reserved2);
        auto r = Call(L"AddToQueue", a);
        return ToInt32Result(r);
    }
    std::int32_t GetQueueItemCount() override {
        Args a;
        auto r = Call(L"GetQueueItemCount", a);
        return ToInt32Result(r);
    }
    void TransferQueue() override {
        Args a;
        Call(L"TransferQueue", a);
    }
    // Every part goes by reference, so the host may write the pieces it splits out of url back
    // into the caller's variables, while the status comes back as the result.
    std::int32_t SeparateURLComponents(std::wstring& url,
                                       std::wstring& host,
                                       std::int32_t& port,
                                       std::wstring& user,
                                       std::wstring& password,
                                       std::wstring& directory,
                                       std::wstring& filename) override {
        Args a;
        a.RefStr(url);
        a.RefStr(host);
        a.RefI4(port);
        a.RefStr(user);
        a.RefStr(password);
        a.RefStr(directory);
        a.RefStr(filename);
        auto r = Call(L"SeparateURLComponents", a);
        return ToInt32Result(r);
    }

private:
    // DISPIDs are cached per object by name; std::less<> lets find take the const wchar_t* without
    // building a wstring. Only successful lookups are stored, so a failing name is looked up again
    // on each call.
    DISPID Id(const wchar_t* name) {
        auto it = ids_.find(name);
        if (it != ids_.end()) {
            return it->second;
        }
        DISPID id = DISPID_UNKNOWN;
        // GetIDsOfNames takes an array of non-const names, hence the cast.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        const HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) {
            ThrowHr(hr);
        }
        ids_.emplace(name, id);
        return id;
    }

    UniqueVariant Call(const wchar_t* name, Args& args) {
        const DISPID id = Id(name);
        // The copies share their contents with args, which keeps ownership; no named arguments are
        // passed. ConnectEx's host, port, user, password therefore arrive as password, user, port,
        // host.
        std::vector<VARIANT> reversed = args.Reversed();
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        UniqueVariant result;
        EXCEPINFO info{};
        UINT argError = 0;
        // Asking for a method or a property get lets the host expose a member either way and still
        // have it called by name.
        const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                             &params, result.put(), &info, &argError);
        // For an exception raised inside the host, the description it gave becomes the message;
        // the text may be filled in lazily, so the callback runs first.
        if (hr == DISP_E_EXCEPTION) {
            if (info.pfnDeferredFillIn) {
                info.pfnDeferredFillIn(&info);
            }
            // The caller must free all three strings in EXCEPINFO; taking them into UniqueBstr
            // frees them although only the description is used.
            UniqueBstr description, source, help;
            description.reset(info.bstrDescription);
            source.reset(info.bstrSource);
            help.reset(info.bstrHelpFile);
            std::wstring text = description.str();
            if (text.empty()) {
                // Without a description, the scode is turned into text, and E_FAIL's text stands
                // in when the scode is zero too.
                text = ErrorText(info.scode != 0 ? info.scode : static_cast<HRESULT>(E_FAIL));
            }
            throw HostError(text);
        }
        if (FAILED(hr)) {
            ThrowHr(hr);
        }
        // By-reference results reach the caller's variables only on success; the result VARIANT
        // then moves out to the caller.
        args.Apply();
        return result;
    }

    ComPtr<IDispatch> dispatch_;
    std::map<std::wstring, DISPID, std::less<>> ids_;
};

}  // namespace

// The explicit ComPtr constructor adds its own reference, so the caller keeps, and later releases,
// the reference it passed in.
std::unique_ptr<HostApi> WrapDispatchHostApi(IDispatch* dispatch) {
    return std::make_unique<DispatchHostApi>(ComPtr<IDispatch>(dispatch));
}

// Resolves the ProgID to a CLSID and creates the object in any context CLSCTX_SERVER allows:
// in-process, local or remote.
std::unique_ptr<HostApi> CreateDispatchHostApi(const wchar_t* progId) {
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr)) {
        ThrowHr(hr);
    }
    ComPtr<IDispatch> dispatch;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, dispatch.put_void());
    // A host that was killed leaves its class registered with COM until one client has been sent to the
    // dead process; the host registers for one client at a time, so a second try starts a fresh host.
    if (hr == REGDB_E_CLASSNOTREG || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE ||
        hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) || hr == CO_E_SERVER_EXEC_FAILURE) {
        // There is exactly one retry; a second failure of any kind is thrown below.
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, dispatch.put_void());
    }
    if (FAILED(hr)) {
        ThrowHr(hr);
    }
    return std::make_unique<DispatchHostApi>(std::move(dispatch));
}

HostApiFactory DispatchHostApiFactory(const wchar_t* progId) {
    // The ProgID is copied so the factory does not depend on the caller's string staying alive;
    // each call of the factory creates a fresh host object, with the same retry.
    std::wstring id = progId;
    return [id] { return CreateDispatchHostApi(id.c_str()); };
}

}  // namespace common::win
