// The one IUnknown of every hand-written COM object here (the host's objects and its in-process helper's,
// the drop target, test fakes), so that each of them answers QueryInterface and counts references alike.
//
// How to use:
//   class DropTarget final : public ComObject<IDropTarget> { ... IDropTarget's own methods ... };
//   auto* target = new (std::nothrow) DropTarget(...);   // holds one reference, its creator's
//   target->Release();                                   // the last Release deletes it
// QueryInterface answers IUnknown and each listed interface; IUnknown is the first listed one, so the
// object has one identity. An object that answers more or fewer interfaces overrides QueryInterface,
// handles its own cases and calls ComObject::QueryInterface for the rest; it refuses one with NoInterface:
//   IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
//       if (riid == IID_IMarshal && connected_) { return NoInterface(ppv); }
//       return ComObject::QueryInterface(riid, ppv);
//   }
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace common::win {

template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        void* const found =
            riid == __uuidof(IUnknown) ? static_cast<IUnknown*>(static_cast<First*>(this)) : Find<First, Rest...>(riid);
        if (!found || !ppv) {
            return NoInterface(ppv);
        }
        *ppv = found;
        AddRef();
        return S_OK;
    }
    IFACEMETHODIMP_(ULONG) AddRef() noexcept override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    IFACEMETHODIMP_(ULONG) Release() noexcept override {
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) {
            delete this;
        }
        return static_cast<ULONG>(refs);
    }

protected:
    ComObject() noexcept = default;
    // Only Release deletes the object; a derived class may keep its destructor private.
    virtual ~ComObject() = default;

    // What QueryInterface answers for an interface the object does not give: E_POINTER without a slot,
    // otherwise the slot cleared and E_NOINTERFACE.
    static HRESULT NoInterface(void** ppv) noexcept {
        if (!ppv) {
            return E_POINTER;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    template <typename... Interfaces>
    void* Find(REFIID riid) noexcept {
        void* found = nullptr;
        static_cast<void>(((found = Cast<Interfaces>(riid)) || ...));
        return found;
    }
    template <typename Interface>
    void* Cast(REFIID riid) noexcept {
        return riid == __uuidof(Interface) ? static_cast<Interface*>(this) : nullptr;
    }

    LONG refs_ = 1;
};

}  // namespace common::win
