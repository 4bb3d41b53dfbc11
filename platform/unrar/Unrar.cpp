// The exports of unrar.dll. No exception leaves them.
#include <windows.h>

#include "unrar.h"
#include "RarArchive.h"

#include <memory>
#include <new>

namespace {

// A handle counts only if it is non-null and its Magic field equals Signature; each export rejects
// anything else without touching the archive.
rar::Archive* FromHandle(HANDLE handle) {
    auto* archive = static_cast<rar::Archive*>(handle);
    return archive && archive->Magic == rar::Archive::Signature ? archive : nullptr;
}

// Turns any exception into a result code, with bad_alloc mapped to ERAR_NO_MEMORY, so none crosses
// the C interface.
template <class Call> int Guarded(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return ERAR_NO_MEMORY;
    } catch (...) {
        return ERAR_UNKNOWN;
    }
}

} // namespace

extern "C" {

HANDLE WINAPI RAROpenArchive(struct RAROpenArchiveData* ArchiveData) {
    if (!ArchiveData)
        return nullptr;
    // Comments are never read, so both fields are zeroed before anything can fail.
    ArchiveData->CmtSize = 0;
    ArchiveData->CmtState = 0;
    HANDLE handle = nullptr;
    ArchiveData->OpenResult = static_cast<unsigned int>(Guarded([&] {
        auto archive = std::make_unique<rar::Archive>();
        const int r = archive->Open(ArchiveData->ArcName, ArchiveData->OpenMode);
        // The caller owns the archive only on success; otherwise unique_ptr destroys it and a null
        // handle is returned.
        if (r == ERAR_SUCCESS)
            handle = archive.release();
        return r;
    }));
    return handle;
}

// The only failure is a handle that FromHandle rejects.
int WINAPI RARCloseArchive(HANDLE hArcData) {
    rar::Archive* archive = FromHandle(hArcData);
    if (!archive)
        return ERAR_ECLOSE;
    return Guarded([&] {
        delete archive;
        return ERAR_SUCCESS;
    });
}

int WINAPI RARReadHeader(HANDLE hArcData, struct RARHeaderData* HeaderData) {
    rar::Archive* archive = FromHandle(hArcData);
    // A null record fails with ERAR_UNKNOWN before the archive is touched.
    if (!archive || !HeaderData)
        return ERAR_UNKNOWN;
    return Guarded([&] { return archive->ReadHeader(HeaderData); });
}

int WINAPI RARProcessFile(HANDLE hArcData, int Operation, char* DestPath, char* DestName) {
    rar::Archive* archive = FromHandle(hArcData);
    if (!archive)
        return ERAR_UNKNOWN;
    return Guarded([&] { return archive->ProcessFile(Operation, DestPath, DestName); });
}

void WINAPI RARSetChangeVolProc(HANDLE hArcData, RarChangeVolProc ChangeVolProc) {
    if (rar::Archive* archive = FromHandle(hArcData))
        archive->SetChangeVolProc(ChangeVolProc);
}

void WINAPI RARSetProcessDataProc(HANDLE hArcData, RarProcessDataProc ProcessDataProc) {
    if (rar::Archive* archive = FromHandle(hArcData))
        archive->SetProcessDataProc(ProcessDataProc);
}

// The export returns nothing, so Guarded's result, including ERAR_NO_MEMORY, is dropped.
void WINAPI RARSetPassword(HANDLE hArcData, char* Password) {
    if (rar::Archive* archive = FromHandle(hArcData))
        Guarded([&] {
            archive->SetPassword(Password);
            return ERAR_SUCCESS;
        });
}

} // extern "C"
