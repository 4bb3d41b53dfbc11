// What a shortcut file holds, read back through the shell's own link object.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <string>

struct LinkData {
    bool Loaded = false;
    std::string Target, Args, WorkDir, Description, IconFile;
    int IconIndex = -1;
};

inline LinkData ReadLink(const std::string& path) {
    LinkData d;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return d;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t wide[MAX_PATH * 2] = {};
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            d.Loaded = true;
            char text[MAX_PATH * 2];
            text[0] = 0;
            link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
            d.Target = text;
            text[0] = 0;
            link->GetArguments(text, sizeof text);
            d.Args = text;
            text[0] = 0;
            link->GetWorkingDirectory(text, sizeof text);
            d.WorkDir = text;
            text[0] = 0;
            link->GetDescription(text, sizeof text);
            d.Description = text;
            text[0] = 0;
            link->GetIconLocation(text, sizeof text, &d.IconIndex);
            d.IconFile = text;
        }
        file->Release();
    }
    link->Release();
    return d;
}
