// Free space of the drives.
#pragma once

#include <array>
#include <cstdint>

// Free kilobytes per drive, entry 0 for A: to entry 25 for Z:. 64-bit counts: a drive of
// terabytes (as a host drive under Wine can be) does not fit 32 bits of kilobytes.
using TFreeKBTable = std::array<int64_t, 26>;

// Fills the table: the free kilobytes available to this user for each fixed or network drive,
// 0 for every other letter (no drive, removable, optical, RAM) and for a drive whose query fails.
void GetDrivesFreeSpace(TFreeKBTable& FreeKB);
