#include <windows.h>

#include "Win32.h"

void GetDrivesFreeSpace(TFreeKBTable& FreeKB) {
    const DWORD drives = GetLogicalDrives();
    for (int n = 1; n <= 26; ++n) {
        int64_t& kb = FreeKB[static_cast<size_t>(n - 1)];
        kb = 0;
        if (!(drives & (1u << (n - 1))))
            continue;
        const char root[] = {static_cast<char>('A' + n - 1), ':', '\\', 0};
        const UINT type = GetDriveTypeA(root);
        if (type != DRIVE_FIXED && type != DRIVE_REMOTE)
            continue;
        // The 64-bit query: the cluster count of the old one and its product with the cluster
        // size both run past 32 bits on drives of terabytes.
        ULARGE_INTEGER available, total, totalFree;
        if (GetDiskFreeSpaceExA(root, &available, &total, &totalFree))
            kb = static_cast<int64_t>(available.QuadPart >> 10);
    }
}
