// String list: order kept, duplicates allowed, look-ups ignore case with the locale's rules.
#pragma once

#include <string>
#include <vector>

class TStringList {
public:
    int Count() const { return static_cast<int>(Items.size()); }
    // Raise the list index error for an index outside 0..Count-1.
    const std::string& Get(int index) const;
    void Put(int index, const std::string& s);
    const std::string& operator[](int index) const { return Get(index); }

    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear() { Items.clear(); }
    // First index whose text equals s without regard to case (locale-aware), or -1.
    int IndexOf(const std::string& s) const;

    // Lines end at CR LF, LF or CR; the file's bytes are taken as 1251 text.
    void LoadFromFile(const std::string& fileName);
    // Every line followed by CR LF.
    void SaveToFile(const std::string& fileName) const;
    std::string Text() const;
    void SetText(const std::string& text);

    std::vector<std::string> Items;
};
