// Russian texts between code pages 1251 and 866, one character at a time, in a direction set
// beforehand.
#pragma once

#include <cstdint>
#include <string>

extern uint16_t ConvFromCP;
extern uint16_t ConvToCP;

bool IsSupportedCodePage(uint16_t codePage);
// Takes effect only for two different supported pages; otherwise the direction stays.
void SetCodePages(uint16_t fromCP, uint16_t toCP);
char ConvertHighChar(char c);
char ConvertChar(char c);
std::string ConvertString(const std::string& s);
