// Shared-file counts under test while other test processes add and delete their own: a listing of
// the key passes over a value when another process deletes one meanwhile. The removals of these
// tests hold a lock so that they do not delete counts under each other's listings, and a run whose
// snapshot of the names (SharedNames) missed a count that is there proves nothing and is made
// again.
#pragma once

#include <windows.h>

#include "Main.h"
#include "Routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TSharedCountsLock {
public:
    TSharedCountsLock() {
        Lock = CreateMutexA(nullptr, FALSE, "KestrumTests.SharedCounts");
        // Generous: a removal through Kestrum.exe holds it for seconds on a busy machine.
        const DWORD waited = WaitForSingleObject(Lock, 300000);
        EXPECT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
    }
    ~TSharedCountsLock() {
        ReleaseMutex(Lock);
        CloseHandle(Lock);
    }
    TSharedCountsLock(const TSharedCountsLock&) = delete;
    TSharedCountsLock& operator=(const TSharedCountsLock&) = delete;

private:
    HANDLE Lock = nullptr;
};

// Whether the files phase's snapshot of the names lacks one of these counts although it is still
// there after the run.
inline bool SnapshotMissedACount(const std::vector<std::string>& names) {
    if (!SharedNames)
        return false;
    for (const std::string& name : names)
        if (RegGetValueA(HKEY_LOCAL_MACHINE, SharedDLLsKey, name.c_str(), RRF_RT_ANY, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS &&
            !ListContains(name, SharedNames.get()))
            return true;
    return false;
}
