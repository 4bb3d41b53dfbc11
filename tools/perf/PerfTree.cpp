// perf_tree <source folder> <destination folder> <files> <bytes>: the source folder of the
// benchmark's package. files\ holds the given number of files of the given total size in nested
// folders, many small ones and a few large ones, with pseudo-random (incompressible) content that
// is the same on every run; Install.Ini installs every one of them below the destination folder,
// every hundredth as a shared file, with registry values, shortcuts, the uninstaller (Kestrum.exe)
// and the uninstall log (install.log) in the destination folder too.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Uniform(uint64_t& state) {
    return static_cast<double>(SplitMix(state) >> 11) / 9007199254740992.0;
}

struct File {
    std::string Folder; // below files\, with a trailing backslash, or empty
    std::string Name;
    uint64_t Size = 0;
};

// Sizes for the weights that add up to exactly total.
void Share(std::vector<File>& files, const std::vector<size_t>& which,
           const std::vector<double>& weights, uint64_t total) {
    double sum = 0;
    for (double w : weights)
        sum += w;
    uint64_t given = 0;
    for (size_t k = 0; k < which.size(); ++k) {
        const uint64_t size =
            k + 1 == which.size()
                ? total - given
                : static_cast<uint64_t>(static_cast<double>(total) * weights[k] / sum);
        files[which[k]].Size = size;
        given += size;
    }
}

std::vector<File> Plan(size_t count, uint64_t total) {
    std::vector<File> files(count);
    uint64_t state = 20240601;
    // The installer finds a member's entry by its file name alone: every name is unique.
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "file%06u.bin", static_cast<unsigned>(i + 1));
        files[i].Name = name;
        const uint64_t r = SplitMix(state);
        const unsigned depth = static_cast<unsigned>(r % 4);
        static const char* const levels[] = {"dir", "sub", "deep"};
        static const unsigned widths[] = {6, 5, 4};
        for (unsigned level = 0; level < depth; ++level)
            files[i].Folder +=
                levels[level] +
                std::to_string(static_cast<unsigned>((r >> (8 + 8 * level)) % widths[level])) +
                "\\";
    }
    // One file in two hundred is large; together they hold half of the bytes.
    const size_t largeCount = count >= 200 ? count / 200 : 1;
    const size_t stride = count / largeCount;
    std::vector<size_t> large, small;
    std::vector<double> largeWeights, smallWeights;
    for (size_t i = 0; i < count; ++i) {
        if (i % stride == stride / 2 && large.size() < largeCount) {
            large.push_back(i);
            largeWeights.push_back(0.5 + Uniform(state));
        } else {
            small.push_back(i);
            // Spread evenly on a log scale over a range of 1 to 512.
            smallWeights.push_back(std::exp(Uniform(state) * std::log(512.0)));
        }
    }
    const uint64_t largeBytes = small.empty() ? total : total / 2;
    Share(files, large, largeWeights, largeBytes);
    Share(files, small, smallWeights, total - largeBytes);
    return files;
}

bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, const char* data, size_t size) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    return CloseHandle(h) && ok;
}

// The file's content: a stream of its own seed, in blocks of a megabyte.
bool WriteContent(const std::string& path, uint64_t size, uint64_t seed) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    constexpr size_t Block = 1 << 20;
    std::vector<uint64_t> buffer(Block / 8);
    uint64_t state = seed;
    bool ok = true;
    for (uint64_t left = size; left > 0 && ok;) {
        const size_t n = static_cast<size_t>(left < Block ? left : Block);
        for (size_t w = 0; w < (n + 7) / 8; ++w)
            buffer[w] = SplitMix(state);
        DWORD written = 0;
        ok = WriteFile(h, buffer.data(), static_cast<DWORD>(n), &written, nullptr) && written == n;
        left -= n;
    }
    return CloseHandle(h) && ok;
}

// Every hundredth file is a shared one, counted under SharedDLLs.
bool Shared(size_t i) {
    return i % 100 == 99;
}

std::string Script(const std::vector<File>& files, const std::string& dest) {
    std::string s = "[Version]\r\nScript=1\r\n"
                    "[Main]\r\nTitle=Проверка скорости распаковки\r\n"
                    "UFile=" +
                    dest + "\\Kestrum.exe\r\nUKey=Kestrum perf\r\nLogFile=" + dest +
                    "\\install.log\r\n"
                    "[AskDirs]\r\nCount=1\r\nDir1=" +
                    dest +
                    "\r\n"
                    "[FileGroups]\r\nCount=2\r\nName1=Все файлы\r\nGroup1=1\r\n"
                    "InstallMode1=New\r\nID1=1\r\nRequired1=1\r\n"
                    "Name2=Общие файлы\r\nGroup2=2\r\nInstallMode2=New\r\nID2=2\r\n"
                    "SharedFiles2=1\r\n"
                    "[SetupTypes]\r\nCount=1\r\nSetup1=Полная\r\nCmt1=Все файлы\r\nGroups1=1,2\r\n"
                    "[Files]\r\nCount=" +
                    std::to_string(files.size()) + "\r\n";
    // class, packed name, version, uninstall, config file, folder, target name, replace at
    // restart, processor, condition
    for (size_t i = 0; i < files.size(); ++i)
        s += "File" + std::to_string(i + 1) + "=" + (Shared(i) ? "2," : "1,") + files[i].Name +
             ",d0,1,0," + dest + "\\" + files[i].Folder + "," + files[i].Name + ",0,0,0\r\n";
    // Registry values of each kind in a few keys, and a few shortcuts.
    const int values = 30;
    s += "[Registry]\r\nCount=" + std::to_string(values) + "\r\n";
    static const char* const kinds[] = {"S,Path{},#WD\\perf", "D,Number{},1234",
                                        "B,Bytes{},01.02.ff"};
    for (int v = 0; v < values; ++v) {
        std::string kind = kinds[v % 3];
        kind.replace(kind.find("{}"), 2, std::to_string(v));
        s += "Key" + std::to_string(v + 1) + "=HKCU\\Software\\KestrumPerf\\Key" +
             std::to_string(v % 5) + "," + kind + "\r\n";
    }
    const int links = 5;
    s += "[ShellLinks]\r\nCount=" + std::to_string(links) + "\r\n";
    for (int l = 0; l < links && static_cast<size_t>(l) < files.size(); ++l)
        s += "Link" + std::to_string(l + 1) + "=PROGRAMS\\Kestrum perf," + files[l].Name +
             ",/perf,Ярлык " + std::to_string(l + 1) + ",#WD,,,0\r\n";
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: perf_tree <source folder> <destination folder> <files> <bytes>\n", stderr);
        return 1;
    }
    const std::string src = argv[1];
    const std::string dest = argv[2];
    const size_t count = strtoul(argv[3], nullptr, 10);
    const uint64_t total = strtoull(argv[4], nullptr, 10);
    if (count == 0 || total < count) {
        fputs("perf_tree: at least one file and one byte per file\n", stderr);
        return 1;
    }
    const std::vector<File> files = Plan(count, total);
    const std::string root = src + "\\files\\";
    uint64_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string folder = root + files[i].Folder;
        if (!MakeFolders(folder) ||
            !WriteContent(folder + files[i].Name, files[i].Size, 0x5EED0000ull + i)) {
            fprintf(stderr, "perf_tree: cannot write %s%s\n", folder.c_str(),
                    files[i].Name.c_str());
            return 1;
        }
        bytes += files[i].Size;
    }
    const std::string script = Script(files, dest);
    if (!WriteWhole(src + "\\Install.Ini", script.data(), script.size())) {
        fputs("perf_tree: cannot write Install.Ini\n", stderr);
        return 1;
    }
    printf("%u files, %llu bytes\n", static_cast<unsigned>(files.size()),
           static_cast<unsigned long long>(bytes));
    return 0;
}
