// Removal of a folder and of each parent folder that it leaves empty.
#pragma once

#include <string>

// Removes Dir (with or without a trailing backslash), then its parent, and so on, while each
// removal succeeds: only empty folders go, so the first folder that still holds anything ends the
// chain; the bare drive is tried last and fails. No file is ever deleted.
void RemoveDirChain(const std::string& Dir);

// The folder above dir, without a trailing backslash: the path up to the end of its next-to-last
// backslash-separated word ("C:\a\b\" -> "C:\a", "C:\a" -> "C:"); empty for a path of one word.
std::string ChainParent(const std::string& dir);
