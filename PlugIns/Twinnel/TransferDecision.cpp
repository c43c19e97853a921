// The transfer decision for one source file, and turning the host's date texts into dates.
#include "DestinationListing.h"
#include "MirrorRules.h"
#include "frmMain.h"

namespace twinnel {

void frmMain::CopyFile(std::int32_t Src, const FileClass& SrcFile) {
    // Every host call the listing makes goes through Host(), so during a run pending input is
    // handled first and a cancelled run ends there.
    DestinationListing listing([this]() -> common::HostApi& { return Host(); }, OtherSide(Src));
    Decide(Src, SrcFile, listing);
}

void frmMain::Decide(std::int32_t Src, const FileClass& SrcFile, DestinationListing& listing) {
    // A file with no match in the listing stays queued.
    bool transfer = true;
    if (auto* match = listing.Find(SrcFile.Filename)) {
        // A size difference queues the file even when dates are ignored.
        if (listing.Size(*match) != SrcFile.FileSize) {
            LogMsg(L"Transferring " + SrcFile.Filename + L" because size is different");
        } else if (view_.GetCheck(CheckField::IgnoreDates) != kUnchecked) {
            transfer = false;
        } else if (const std::wstring& dateText = listing.DateText(*match); dateText.empty()) {
            LogMsg(L"Cannot read destination file date, transferring file.");
        } else if (DateStr2Date(dateText) < SrcFile.FileDate) {
            LogMsg(L"Transferring " + SrcFile.Filename + L" because date is older");
        } else {
            transfer = false;
        }
    }
    if (transfer) {
        std::int32_t side = Src;
        Host().AddToQueue(side, SrcFile.Filename, common::QueueReserved, common::QueueReserved);
        LogMsg(L"Transferring file " + SrcFile.Filename);
    }
}

double frmMain::DateStr2Date(const std::wstring& DateStr) {
    // The cache is cleared when each run starts, so a date text is parsed through the host at most
    // once per run.
    if (const auto it = dateCache_.find(DateStr); it != dateCache_.end()) {
        return it->second;
    }
    std::wstring text = DateStr;
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    Host().GetDateComponents(text, year, month, day, hour, minute, second);
    const double date = DateFromParts(common::ToInt16(year), common::ToInt16(month), common::ToInt16(day),
                                      common::ToInt16(hour), common::ToInt16(minute), common::ToInt16(second));
    dateCache_.emplace(DateStr, date);
    return date;
}

}  // namespace twinnel
