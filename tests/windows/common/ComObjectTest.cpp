// The IUnknown every hand-written COM object shares: what QueryInterface answers, with which pointer and
// HRESULT, and a reference count that several threads may move at once and that deletes at zero.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ComObject.h"

namespace {

using common::win::ComObject;

// Two small interfaces; the object notes its own deletion.
class Probe : public ComObject<IDropSource, IPersist> {
public:
    explicit Probe(bool* deleted) noexcept : deleted_(deleted) {}

    IFACEMETHODIMP QueryContinueDrag(BOOL, DWORD) noexcept override { return S_OK; }
    IFACEMETHODIMP GiveFeedback(DWORD) noexcept override { return S_OK; }
    IFACEMETHODIMP GetClassID(CLSID* clsid) noexcept override {
        *clsid = CLSID_NULL;
        return S_OK;
    }

protected:
    ~Probe() override { *deleted_ = true; }

private:
    bool* deleted_;
};

// Answers IPersist only while it is not refusing it.
class Refusing final : public Probe {
public:
    using Probe::Probe;
    IFACEMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
        if (riid == IID_IPersist && refusing) {
            return NoInterface(ppv);
        }
        return Probe::QueryInterface(riid, ppv);
    }
    bool refusing = true;
};

// The object's current count, read without changing it.
template <typename Object>
ULONG References(Object* object) {
    object->AddRef();
    return object->Release();
}

// A non-null value, so that a QueryInterface that leaves the slot alone shows.
void* const kStale = reinterpret_cast<void*>(0x1234);

// Each test holds references of its own beside the creator's until its end, so that a count that goes
// wrong fails the test instead of deleting the object under it.
constexpr ULONG kHeld = 1000;
template <typename Object>
void Hold(Object* object, ULONG count = kHeld) {
    for (ULONG i = 0; i < count; ++i) {
        object->AddRef();
    }
}
// Gives the held references back, stopping where only one is left; true when that happened with the last.
template <typename Object>
bool LetGo(Object* object, ULONG count = kHeld) {
    for (ULONG i = 0; i < count; ++i) {
        const ULONG left = object->Release();
        if (left <= 1) {
            return left == 1 && i == count - 1;
        }
    }
    return false;
}

// Gives the held references back, then the creator's: only that last Release deletes the object.
template <typename Object>
void ExpectOnlyTheLastReleaseDeletes(Object* object, const bool& deleted, ULONG held = kHeld) {
    ASSERT_TRUE(LetGo(object, held)) << "the count went wrong";
    EXPECT_FALSE(deleted);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(deleted);
}

TEST(ComObject, AnswersIUnknownAndEachListedInterfaceWithItsOwnPointerAndOneIdentity) {
    bool deleted = false;
    auto* probe = new Probe(&deleted);
    IUnknown* const identity = static_cast<IDropSource*>(probe);
    const struct {
        const char* name;
        const IID& iid;
        void* expected;
    } cases[] = {
        {"IUnknown", IID_IUnknown, identity},
        {"IDropSource", IID_IDropSource, static_cast<IDropSource*>(probe)},
        {"IPersist", IID_IPersist, static_cast<IPersist*>(probe)},
    };
    ASSERT_NE(static_cast<void*>(static_cast<IPersist*>(probe)), static_cast<void*>(identity));
    Hold(probe);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = kStale;
        ASSERT_EQ(probe->QueryInterface(c.iid, &out), S_OK);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(References(probe), kHeld + 2) << "an interface handed out holds a reference";

        // Asked through whichever interface, IUnknown is the same pointer.
        IUnknown* unknown = nullptr;
        ASSERT_EQ(static_cast<IUnknown*>(out)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        EXPECT_EQ(unknown, identity);
        unknown->Release();
        static_cast<IUnknown*>(out)->Release();
        EXPECT_EQ(References(probe), kHeld + 1);
    }
    ExpectOnlyTheLastReleaseDeletes(probe, deleted);
}

TEST(ComObject, RefusesOtherInterfacesAndAMissingSlotWithTheUsualCodes) {
    bool deleted = false;
    auto* probe = new Probe(&deleted);
    Hold(probe);
    for (const IID* iid : {&IID_IDispatch, &IID_IMarshal, &IID_IDropTarget, &IID_IClassFactory}) {
        void* out = kStale;
        EXPECT_EQ(probe->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr) << "the slot is cleared";
    }
    for (const IID* iid : {&IID_IUnknown, &IID_IPersist, &IID_IDispatch}) {
        EXPECT_EQ(probe->QueryInterface(*iid, nullptr), E_POINTER);
    }
    EXPECT_EQ(References(probe), kHeld + 1) << "a refusal takes no reference";
    ExpectOnlyTheLastReleaseDeletes(probe, deleted);
}

TEST(ComObject, StartsWithItsCreatorsReferenceAndDeletesWhenTheLastGoesEvenAcrossThreads) {
    bool deleted = false;
    auto* probe = new Probe(&deleted);
    EXPECT_EQ(probe->AddRef(), 2u);
    EXPECT_EQ(probe->Release(), 1u);

    // Interleaved counts from several threads, started together: one lost update leaves the count off by
    // one. Held enough that even every increment lost would not reach zero.
    constexpr int kThreads = 4;
    constexpr int kRounds = 200000;
    constexpr ULONG kThreadHeld = 2 * kThreads * kRounds + 1;
    Hold(probe, kThreadHeld);
    std::atomic<IUnknown*> shared{nullptr};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&shared] {
            IUnknown* unknown = nullptr;
            while (!(unknown = shared.load())) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kRounds; ++i) {
                unknown->AddRef();
                unknown->AddRef();
                unknown->Release();
                unknown->Release();
            }
        });
    }
    shared.store(static_cast<IDropSource*>(probe));
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(References(probe), kThreadHeld + 1);
    ExpectOnlyTheLastReleaseDeletes(probe, deleted, kThreadHeld);
}

TEST(ComObject, AnOverrideRefusesOneInterfaceAndLeavesTheOthersToTheBase) {
    bool deleted = false;
    auto* object = new Refusing(&deleted);
    Hold(object);
    void* out = kStale;
    EXPECT_EQ(object->QueryInterface(IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    EXPECT_EQ(References(object), kHeld + 1);

    for (const IID* iid : {&IID_IUnknown, &IID_IDropSource}) {
        out = nullptr;
        ASSERT_EQ(object->QueryInterface(*iid, &out), S_OK);
        static_cast<IUnknown*>(out)->Release();
    }
    void* other = kStale;
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    object->refusing = false;
    ASSERT_EQ(object->QueryInterface(IID_IPersist, &out), S_OK);
    EXPECT_EQ(out, static_cast<IPersist*>(object));
    static_cast<IPersist*>(out)->Release();

    ExpectOnlyTheLastReleaseDeletes(object, deleted);
}

}  // namespace
