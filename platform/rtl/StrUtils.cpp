/*
 * Scans the text left to right, treating each run of delimiter characters as one separator.
 * WordPosition counts word starts until it reaches the nth, ExtractWord reads on from that start
 * to the next delimiter, and WordCount counts every start in one pass.
 */
#include "StrUtils.h"

namespace {

bool IsDelimiter(char c, const std::string& delimiters) {
    return delimiters.find(c) != std::string::npos;
}

} // namespace

size_t WordPosition(int n, const std::string& s, const std::string& delimiters) {
    int count = 0;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsDelimiter(s[i], delimiters))
            ++i;
        if (i >= s.size())
            break;
        // Word n is found when the count reaches n. A zero or negative n never matches, so the
        // result is npos. For example, with delimiters " ," the text "  ab,,cd" gives word 2 at
        // position 6.
        if (++count == n)
            return i;
        while (i < s.size() && !IsDelimiter(s[i], delimiters))
            ++i;
    }
    return std::string::npos;
}

int WordCount(const std::string& s, const std::string& delimiters) {
    int count = 0;
    bool inWord = false;
    for (char c : s) {
        bool delimiter = IsDelimiter(c, delimiters);
        if (!delimiter && !inWord)
            ++count;
        inWord = !delimiter;
    }
    return count;
}

std::string ExtractWord(int n, const std::string& s, const std::string& delimiters) {
    size_t start = n > 0 ? WordPosition(n, s, delimiters) : std::string::npos;
    if (start == std::string::npos)
        return "";
    size_t end = start;
    while (end < s.size() && !IsDelimiter(s[end], delimiters))
        ++end;
    return s.substr(start, end - start);
}
