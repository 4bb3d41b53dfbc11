// Word routines over a set of delimiter characters: a run of delimiters is one separator, so no word
// is ever empty; words are counted from 1.
#pragma once

#include <string>

int WordCount(const std::string& s, const std::string& delimiters);
// Word n, or an empty text when there are fewer words.
std::string ExtractWord(int n, const std::string& s, const std::string& delimiters);
// 0-based position of the first character of word n, or std::string::npos.
size_t WordPosition(int n, const std::string& s, const std::string& delimiters);
