// The shared Win32 kit: owners that release exactly once, the one error text, the boundary guard, the
// program's folder, twips and the throttled log list.
#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "ComHelpers.h"
#include "Failure.h"
#include "Guard.h"
#include "Unique.h"
#include "WindowHelpers.h"

namespace {

using namespace common::win;

// GetTempPathW ends its path with a backslash, so the name is appended directly.
std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// Opens the file for writing with no sharing: fails while anyone else holds it open.
UniqueFile OpenExclusive(const std::wstring& path) {
    // OPEN_ALWAYS creates the file on first use, and a share mode of 0 is what makes any second
    // open fail while one is held. When CreateFileW fails, the owner holds INVALID_HANDLE_VALUE
    // and tests false.
    return UniqueFile(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Whether a second exclusive open fails tells whether the handle is still open, without touching
// the handle. reset(raw) takes the released handle back, so the end of the scope is what closes
// it.
TEST(UniqueAny, ClosesWhatItHoldsOnceAndOnlyWhenItStillHoldsIt) {
    const std::wstring path = TempPath(L"win32kit-owner.tmp");
    {
        UniqueFile first = OpenExclusive(path);
        ASSERT_TRUE(first);
        EXPECT_FALSE(OpenExclusive(path)) << "held: a second open must fail";

        UniqueFile moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_FALSE(OpenExclusive(path)) << "a move hands the handle on, it does not close it";

        const HANDLE raw = moved.release();
        EXPECT_FALSE(moved);
        EXPECT_FALSE(OpenExclusive(path)) << "release gives the handle away without closing it";
        moved.reset(raw);
    }
    EXPECT_TRUE(OpenExclusive(path)) << "the owner's end closed the file";
    DeleteFileW(path.c_str());
}

// Emptiness follows each handle type's own failure value. File and find owners count
// INVALID_HANDLE_VALUE as empty, while a plain UniqueHandle is empty at null and a UniqueStgMedium
// at TYMED_NULL. The search of a missing folder fails, so its owner holds INVALID_HANDLE_VALUE.
TEST(UniqueAny, EmptyMeansTheHandlesOwnInvalidValue) {
    WIN32_FIND_DATAW found;
    const UniqueFindHandle none(FindFirstFileW(TempPath(L"win32kit-no-such-dir\\*").c_str(), &found));
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(UniqueFile());
    EXPECT_EQ(UniqueFile().get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(UniqueHandle().get(), nullptr);
    EXPECT_EQ(UniqueStgMedium().get().tymed, static_cast<DWORD>(TYMED_NULL));
}

TEST(GlobalLockView, UnlocksWhenItEnds) {
    // A moveable block keeps a lock count that GlobalFlags reports under GMEM_LOCKCOUNT. The size
    // check allows the block to be larger than asked.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    {
        const GlobalLockView view(block);
        ASSERT_NE(view.data(), nullptr);
        EXPECT_GE(view.size(), 16u);
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
    }
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(block);
}

// Three common codes must give the system's message trimmed of line breaks and a trailing blank,
// and SystemMessage must give the same text.
TEST(Win32ErrorText, IsTheSystemsTextWithoutItsLineBreak) {
    for (const DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ALREADY_EXISTS}}) {
        SCOPED_TRACE(code);
        const std::wstring text = Win32ErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of(L"\r\n"), std::wstring::npos);
        EXPECT_NE(text.back(), L' ');
        EXPECT_EQ(text, SystemMessage(code));
    }
}

TEST(Win32ErrorText, NamesTheNumberWhenTheSystemHasNoText) {
    // 0xFFF1 is 65521 in decimal. With no system text, the fallback names the code in decimal.
    constexpr DWORD kNoSuchCode = 0x0000FFF1;
    EXPECT_EQ(SystemMessage(kNoSuchCode), L"");
    EXPECT_EQ(Win32ErrorText(kNoSuchCode), L"Windows error 65521");
}

// Guard returns the callable's result, or the failure callable's result when the first one throws.
// The failure callable can read the exception through DescribeCurrentException. When it throws as
// well, Guard yields a value-initialised result, 0 here.
TEST(Guard, PassesTheResultOnOrWhatTheFailureSays) {
    EXPECT_EQ(Guard([] { return 7; }, [] { return -1; }), 7);
    EXPECT_EQ(Guard([]() -> int { throw std::runtime_error("x"); }, [] { return -1; }), -1);

    std::wstring shown;
    Guard([] { throw std::runtime_error("disk full"); }, [&] { shown = common::DescribeCurrentException(); });
    EXPECT_EQ(shown, L"disk full");

    // A failure that cannot even be reported stops here too.
    EXPECT_EQ(Guard([]() -> LRESULT { throw 1; }, []() -> LRESULT { throw std::bad_alloc(); }), 0);
}

// Success codes such as S_FALSE pass unchanged. bad_alloc becomes E_OUTOFMEMORY, and any other
// exception becomes E_UNEXPECTED.
TEST(Guard, ComMethodsGiveTheUsualCodes) {
    EXPECT_EQ(GuardHresult([] { return S_FALSE; }), S_FALSE);
    EXPECT_EQ(GuardHresult([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(GuardHresult([]() -> HRESULT { throw std::runtime_error("x"); }), E_UNEXPECTED);
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramWithoutTrailingBackslash) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    const std::wstring path = exe;
    const std::wstring folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), L'\\');
    // The expected folder is the module path cut before its last separator, whether a backslash or
    // a slash.
    EXPECT_EQ(folder, path.substr(0, path.find_last_of(L"\\/")));
}

// Pixels are twips times dpi over 1440, rounded to the nearest with halves going up. 435 at 96 is
// exactly 29. 7 at 96 is 0.47, giving 0, and 8 is 0.53, giving 1. 7.5 is 0.5, giving 1, and 6510
// at 120 is 542.5, giving 543. For whole twips the result must equal MulDiv.
TEST(TwipsToPixels, RoundsToTheNearestPixelForWholeAndFractionalTwips) {
    struct Case {
        double twips;
        int dpi;
        int pixels;
    } cases[] = {
        {1440, 96, 96}, {1440, 120, 120}, {15, 96, 1},      {7, 96, 0},   {8, 96, 1},
        {435, 96, 29},  {435, 120, 36},   {1035, 144, 104}, {7.5, 96, 1}, {6510, 120, 543},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.twips) + " twips at " + std::to_string(c.dpi));
        EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels);
        if (c.twips == static_cast<int>(c.twips)) {
            EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), MulDiv(static_cast<int>(c.twips), c.dpi, 1440));
        }
    }
}

// The list's drawing as its last WM_SETREDRAW left it (a list box keeps that flag to itself).
WNDPROC gListProc = nullptr;
// A global, because the replacement window procedure is a plain function with no object to reach.
// SetUp resets it for each test.
bool gListDrawing = true;
// Notes each WM_SETREDRAW and passes every message on to the list box's own procedure, so the list
// behaves as before.
LRESULT CALLBACK RecordingListProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_SETREDRAW) {
        gListDrawing = w != FALSE;
    }
    return CallWindowProcW(gListProc, hwnd, msg, w, l);
}

// A shown list box four lines high that records its drawing flag, with a window to own its timer.
class ThrottledListTest : public ::testing::Test {
protected:
    // The list is a top-level popup, and LBS_NOINTEGRALHEIGHT keeps its height at exactly four
    // item heights. The top-index check relies on four lines being in view.
    void SetUp() override {
        list_ = CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0, 0,
                                200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(list_, nullptr);
        const auto rows = SendMessageW(list_, LB_GETITEMHEIGHT, 0, 0);
        SetWindowPos(list_, nullptr, 0, 0, 200, static_cast<int>(4 * rows),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        // SetWindowLongPtrW returns the previous procedure, which is kept so RecordingListProc can
        // forward to it.
        gListProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingListProc)));
        gListDrawing = true;
        // A hidden window used only as the target of the list's timer; TimerDraws takes its
        // WM_TIMER messages.
        owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(list_);
        DestroyWindow(owner_);
    }
    static bool Drawing() { return gListDrawing; }
    LRESULT Count() const { return SendMessageW(list_, LB_GETCOUNT, 0, 0); }
    LRESULT Top() const { return SendMessageW(list_, LB_GETTOPINDEX, 0, 0); }
    // Reads into a 64-character buffer, which is enough for the lines these tests check.
    std::wstring Line(LRESULT index) const {
        wchar_t text[64] = {};
        SendMessageW(list_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
    // Waits for the owner's next WM_TIMER and hands it to the list, as the owner's window procedure does.
    bool TimerDraws(ThrottledList& list, DWORD waitMs) {
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < waitMs) {
            if (PeekMessageW(&msg, owner_, WM_TIMER, WM_TIMER, PM_REMOVE)) {
                return list.OnTimer(msg.wParam);
            }
            Sleep(5);
        }
        return false;
    }

    HWND list_ = nullptr;
    HWND owner_ = nullptr;
};

// An interval of 0xFFFFFFFF milliseconds is never reached, so lines stay undrawn until Draw or
// Clear. An interval of 0 is always reached, so each Append draws at once.
TEST_F(ThrottledListTest, HoldsAQuickStreamUndrawnAndShowsItWhenDrawn) {
    {
        ThrottledList log({.drawIntervalMs = 0xFFFFFFFF});  // never due on its own
        log.Attach(list_);
        log.Append(L"one");
        log.Append(L"two");
        EXPECT_EQ(Count(), 2);
        EXPECT_FALSE(Drawing()) << "lines in a quick stream are added with drawing off";
        log.Draw();
        EXPECT_TRUE(Drawing());
        log.Append(L"three");
        log.Clear();
        EXPECT_EQ(Count(), 0);
        EXPECT_TRUE(Drawing()) << "clearing draws the empty list";
    }
    {
        ThrottledList log({.drawIntervalMs = 0});  // always due
        log.Attach(list_);
        log.Append(L"at once");
        EXPECT_TRUE(Drawing());
        EXPECT_EQ(Count(), 1);
    }
}

TEST_F(ThrottledListTest, ALogShowsItsNewestLineOnceDrawnAndKeepsItsLimit) {
    ThrottledList log({.drawIntervalMs = 0xFFFFFFFF, .maxLines = 10});
    log.Attach(list_);
    for (int i = 0; i < 25; ++i) {
        log.Append(L"line " + std::to_wstring(i));
    }
    EXPECT_EQ(Count(), 10) << "the oldest lines go";
    EXPECT_EQ(Line(0), L"line 15");
    log.Draw();
    EXPECT_EQ(Top(), 10 - 4) << "the last four lines are in view";

    ThrottledList queue({.drawIntervalMs = 0xFFFFFFFF, .showsNewest = false});
    queue.Attach(list_);
    // The queue attaches to the same list box, which still holds the log's ten lines, so Clear
    // empties it first and the count can be 25.
    queue.Clear();
    for (int i = 0; i < 25; ++i) {
        queue.Append(L"item " + std::to_wstring(i));
    }
    queue.Replace(3, L"item 3 done");
    queue.Draw();
    EXPECT_EQ(Count(), 25) << "no limit unless one is set";
    EXPECT_EQ(Top(), 0) << "a queue stays at its first items";
    EXPECT_EQ(Line(3), L"item 3 done");
    EXPECT_EQ(Line(4), L"item 4");
}

// DrawFromTimer hands drawing to timer 7 on the owner window. Append leaves the line undrawn, and
// OnTimer answers only for id 7. The real timer is then waited for up to two seconds, far inside
// the 60-second interval, so only the timer can account for the draw.
TEST_F(ThrottledListTest, WithATimerACallNeverDrawsAfterAQuietSpell) {
    ThrottledList log({.drawIntervalMs = 60000});
    log.Attach(list_);
    log.DrawFromTimer(owner_, 7);
    log.Append(L"first");  // never drawn before: a quick draw would be due at once without the timer
    EXPECT_FALSE(Drawing()) << "the call that adds a line does not wait for its drawing";
    EXPECT_FALSE(log.OnTimer(8)) << "another timer is not the list's";
    EXPECT_FALSE(Drawing());
    EXPECT_TRUE(TimerDraws(log, 2000)) << "the timer comes soon after a quiet spell";
    EXPECT_TRUE(Drawing());

    // An interval of 0 counts as elapsed at once, so the timer is not waited for.
    ThrottledList held({.drawIntervalMs = 0});
    held.Attach(list_);
    held.DrawFromTimer(owner_, 9);
    held.Append(L"second");
    EXPECT_TRUE(Drawing()) << "lines held for a whole interval are drawn inside the call";
}

// The horizontal extent follows the widest line appended since ScrollSideways. 300 W characters
// widen it by more than 1000 pixels, and a shorter line after them leaves it unchanged.
TEST_F(ThrottledListTest, ScrollsSidewaysForItsWidestLine) {
    ThrottledList log({.drawIntervalMs = 0});
    log.Attach(list_);
    log.ScrollSideways();
    log.Append(L"short");
    const LRESULT narrow = SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0);
    log.Append(std::wstring(300, L'W'));
    const LRESULT wide = SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GT(wide, narrow + 1000);
    log.Append(L"short again");
    EXPECT_EQ(SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0), wide) << "it never narrows";
}

}  // namespace
