// PackBuilder <source folder> <output folder> [--volume-size N] [--install-exe P] [--unrar-dll P]
// [--kestrum-exe P]: builds an installation package; the installer's files of the same build
// are the defaults.
#include <windows.h>

#include "PackBuilder.h"
#include "SysUtils.h"

#include <string>
#include <vector>

namespace {

// A 1251 text to a console in UTF-16, to a file or pipe as it is.
void Print(DWORD stream, const std::string& text) {
    HANDLE h = GetStdHandle(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(h, &mode)) {
        const int n =
            MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(n), L'\0');
        MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
        WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

std::string Report(const pack::PackageResult& result) {
    std::string text = result.InstallDat + ":";
    for (size_t i = 0; i < result.InstallMembers.size(); ++i)
        text += (i == 0 ? " " : ", ") + result.InstallMembers[i];
    text += "\r\n";
    for (const auto& volume : result.DataVolumes)
        text += volume + "\r\n";
    text += result.InstallExe + "\r\n" + result.UnrarDll + "\r\n";
    text += "Файлов приложения: " + IntToStr(static_cast<int64_t>(result.DataMembers.size())) +
            ", байт: " + IntToStr(static_cast<int64_t>(result.DataBytes)) +
            ", томов: " + IntToStr(static_cast<int64_t>(result.DataVolumes.size())) + "\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "/?")) {
        Print(STD_OUTPUT_HANDLE, pack::UsageText());
        return 0;
    }
    pack::PackageOptions defaults;
    defaults.InstallExe = pack::UnixPathToWine(PACKBUILDER_INSTALL_EXE);
    defaults.UnrarDll = pack::UnixPathToWine(PACKBUILDER_UNRAR_DLL);
    defaults.KestrumExe = pack::UnixPathToWine(PACKBUILDER_KESTRUM_EXE);
    pack::PackageOptions options;
    try {
        options = pack::ParseArguments(args, defaults);
    } catch (const std::exception& e) {
        Print(STD_ERROR_HANDLE,
              std::string("PackBuilder: ") + e.what() + "\r\n" + pack::UsageText());
        return 1;
    }
    try {
        Print(STD_OUTPUT_HANDLE, Report(pack::BuildPackage(options)));
        return 0;
    } catch (const std::exception& e) {
        Print(STD_ERROR_HANDLE, std::string("PackBuilder: ") + e.what() + "\r\n");
        return 1;
    }
}
