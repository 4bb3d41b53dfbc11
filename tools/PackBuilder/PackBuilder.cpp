#include <windows.h>

#include "PackBuilder.h"

#include "FileUtil.h"
#include "IniFiles.h"
#include "InstallerPassword.h"
#include "RarWriter.h"
#include "SysUtils.h"

#include <algorithm>
#include <memory>

namespace pack {

namespace {

// A file to store: its member name (ANSI) and where it is.
struct Member {
    std::string Name;
    std::string Path;
    uint64_t Size = 0;
};

std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH];
    char* namePart = nullptr;
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, &namePart);
    if (n == 0 || n >= sizeof buffer)
        throw Exception("Слишком длинный или неверный путь: " + path);
    return std::string(buffer, n);
}

std::string FolderPath(const std::string& dir) {
    return IncludeTrailingBackslash(FullPath(dir));
}

// Whether path lies in folder (both full, the folder with its trailing backslash).
bool IsWithin(const std::string& path, const std::string& folder) {
    const std::string p = IncludeTrailingBackslash(path);
    return p.size() >= folder.size() && AnsiSameText(p.substr(0, folder.size()), folder);
}

void ForceFolder(const std::string& dir) {
    const std::string path = ExcludeTrailingBackslash(dir);
    if (path.empty() || DirectoryExists(path))
        return;
    const std::string parent = ExcludeTrailingBackslash(ExtractFilePath(path));
    if (!parent.empty() && parent != path && !ExtractFileName(path).empty())
        ForceFolder(parent);
    if (!CreateDirectoryA(path.c_str(), nullptr) && !DirectoryExists(path))
        throw Exception("Не удалось создать папку " + path);
}

uint64_t SizeOf(const WIN32_FIND_DATAA& data) {
    return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Every file below dir (full, with a trailing backslash), named by its path below it; each
// folder's entries in name order.
void CollectFiles(const std::string& dir, const std::string& prefix, std::vector<Member>& out) {
    std::vector<WIN32_FIND_DATAA> entries;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return;
        throw Exception("Не удалось прочесть папку " + dir);
    }
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..")
            entries.push_back(data);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return AnsiCompareText(a.cFileName, b.cFileName) < 0;
    });
    for (const auto& entry : entries) {
        const std::string name = entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(dir + name + "\\", prefix + name + "\\", out);
        else
            out.push_back({prefix + name, dir + name, SizeOf(entry)});
    }
}

bool IsDataVolume(const std::string& name) {
    const std::string head = "data.";
    if (name.size() <= head.size() || !SameText(name.substr(0, head.size()), head))
        return false;
    return std::all_of(name.begin() + head.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveOldVolumes(const std::string& outDir) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((outDir + "data.*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> old;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsDataVolume(data.cFileName))
            old.push_back(outDir + data.cFileName);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    for (const auto& file : old) {
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileA(file.c_str()))
            throw Exception("Не удалось удалить старый том " + file);
    }
}

void RemoveFiles(const std::vector<std::string>& files) {
    for (const auto& file : files) {
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.c_str());
    }
}

// Writes the members into an archive (a volume set when volumeSize > 0) and returns its
// volumes; on failure nothing of it is left.
std::vector<std::string> WriteArchive(const std::string& path, uint64_t volumeSize,
                                      const std::string& password,
                                      const std::vector<Member>& members) {
    std::unique_ptr<rar::RarWriter> writer;
    try {
        writer = std::make_unique<rar::RarWriter>(path, volumeSize);
        writer->SetPassword(password);
        for (const auto& member : members)
            writer->AddFileFromDisk(rar::RarWriter::AnsiToOem(member.Name), member.Path);
        writer->Close();
        return writer->Volumes();
    } catch (const std::exception& e) {
        std::vector<std::string> written;
        if (writer)
            written = writer->Volumes();
        writer.reset();
        RemoveFiles(written);
        throw Exception("Ошибка записи архива " + path + ": " + e.what());
    }
}

std::string RequireFile(const std::string& path, const char* what) {
    if (path.empty())
        throw Exception(std::string("Не задан файл ") + what);
    if (!FileExists(path))
        throw Exception(std::string("Нет файла ") + what + ": " + path);
    return FullPath(path);
}

void CopyTo(const std::string& source, const std::string& target) {
    if (AnsiSameText(source, target))
        return;
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE))
        throw Exception("Не удалось скопировать " + source + " в " + target);
}

} // namespace

PackageResult BuildPackage(const PackageOptions& options) {
    if (options.SourceDir.empty())
        throw Exception("Не задана исходная папка");
    if (options.OutputDir.empty())
        throw Exception("Не задана выходная папка");
    const std::string src = FolderPath(options.SourceDir);
    if (!DirectoryExists(ExcludeTrailingBackslash(src)))
        throw Exception("Нет исходной папки " + src);
    const std::string script = src + ScriptName;
    if (!FileExists(script))
        throw Exception("Нет сценария установки " + script);
    const std::string filesDir = src + FilesFolder + "\\";
    if (!DirectoryExists(ExcludeTrailingBackslash(filesDir)))
        throw Exception("Нет папки файлов приложения " + filesDir);

    // The script is read as the installer reads it: through the system's profile functions.
    const TIniFile ini(script);
    const std::string title = ini.ReadString("Main", "Title", "");
    const std::string licence = ini.ReadString("Main", "Licence", "");
    // The installer shows only a licence that is a file of its unpacked folder itself; a blank
    // name is none.
    if (licence.find_first_not_of(" \t") != std::string::npos && !IsLicenceName(licence))
        throw Exception("[Main] Licence=" + licence +
                        ": имя файла лицензии должно быть именем файла исходной папки, не путем "
                        "и не именем устройства");

    std::vector<Member> setup{{ScriptName, script}};
    if (!licence.empty() && FileExists(src + licence))
        setup.push_back({ExtractFileName(licence), src + licence});
    const std::string ownUninstaller = src + UninstallerName;
    setup.push_back({UninstallerName, FileExists(ownUninstaller)
                                          ? ownUninstaller
                                          : RequireFile(options.KestrumExe, UninstallerName)});
    if (FileExists(src + PluginName))
        setup.push_back({PluginName, src + PluginName});
    // A licence named like another member is stored once.
    for (size_t i = 1; i < setup.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (AnsiSameText(setup[i].Name, setup[j].Name)) {
                setup.erase(setup.begin() + static_cast<std::ptrdiff_t>(i--));
                break;
            }

    const std::string installExe = RequireFile(options.InstallExe, "install.exe");
    const std::string unrarDll = RequireFile(options.UnrarDll, "unrar.dll");

    std::vector<Member> data;
    CollectFiles(filesDir, "", data);

    const std::string out = FolderPath(options.OutputDir);
    if (IsWithin(out, filesDir))
        throw Exception("Выходная папка " + out + " лежит в папке файлов приложения " + filesDir);
    ForceFolder(out);
    RemoveOldVolumes(out);

    PackageResult result;
    result.InstallDat = out + InstallDatName;
    std::vector<std::string> written;
    try {
        written = WriteArchive(result.InstallDat, 0, InstallerArchivePassword, setup);
        for (const auto& member : setup)
            result.InstallMembers.push_back(member.Name);

        result.DataVolumes = WriteArchive(out + DataVolumeName, options.VolumeSize,
                                          DataArchivePassword(title), data);
        written.insert(written.end(), result.DataVolumes.begin(), result.DataVolumes.end());
        for (const auto& member : data) {
            result.DataMembers.push_back(member.Name);
            result.DataBytes += member.Size;
        }

        result.InstallExe = out + ExtractFileName(installExe);
        CopyTo(installExe, result.InstallExe);
        result.UnrarDll = out + ExtractFileName(unrarDll);
        CopyTo(unrarDll, result.UnrarDll);
    } catch (...) {
        RemoveFiles(written);
        throw;
    }
    return result;
}

std::string UnixPathToWine(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return path;
    std::string wine = "Z:" + path;
    std::replace(wine.begin(), wine.end(), '/', '\\');
    return wine;
}

namespace {

uint64_t ParseSize(const std::string& text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw Exception("Неверный размер тома: " + text);
    uint64_t value = 0;
    for (char c : text) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            throw Exception("Неверный размер тома: " + text);
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

PackageOptions ParseArguments(const std::vector<std::string>& args,
                              const PackageOptions& defaults) {
    PackageOptions options = defaults;
    std::vector<std::string> folders;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string* target = nullptr;
            if (arg == "--install-exe")
                target = &options.InstallExe;
            else if (arg == "--unrar-dll")
                target = &options.UnrarDll;
            else if (arg == "--kestrum-exe")
                target = &options.KestrumExe;
            else if (arg != "--volume-size")
                throw Exception("Неизвестный ключ " + arg);
            if (i + 1 >= args.size())
                throw Exception("Ключу " + arg + " не хватает значения");
            const std::string& value = args[++i];
            if (target)
                *target = value;
            else
                options.VolumeSize = ParseSize(value);
        } else {
            folders.push_back(arg);
        }
    }
    if (folders.size() < 2)
        throw Exception("Нужны исходная и выходная папки");
    if (folders.size() > 2)
        throw Exception("Лишний параметр " + folders[2]);
    options.SourceDir = folders[0];
    options.OutputDir = folders[1];
    return options;
}

std::string UsageText() {
    return "Использование: PackBuilder <исходная папка> <выходная папка> [--volume-size N]\r\n"
           "       [--install-exe файл] [--unrar-dll файл] [--kestrum-exe файл]\r\n"
           "  --volume-size N  наибольший размер тома данных в байтах (0: один том)\r\n";
}

} // namespace pack
