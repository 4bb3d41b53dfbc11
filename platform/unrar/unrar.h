// The RAR unpacking library's interface: records, result codes, callbacks and the seven
// functions that unrar.dll exports by their plain names (WINAPI, __stdcall on 32-bit).
// Archive and volume names (the open record, the header record, the volume callback) are texts
// in the ANSI code page; stored member names and the destination paths of RARProcessFile are in
// the OEM code page; the password is in the ANSI code page.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results.
#define ERAR_SUCCESS 0
#define ERAR_END_ARCHIVE 10
#define ERAR_NO_MEMORY 11
#define ERAR_BAD_DATA 12
#define ERAR_BAD_ARCHIVE 13
#define ERAR_UNKNOWN_FORMAT 14
#define ERAR_EOPEN 15
#define ERAR_ECREATE 16
#define ERAR_ECLOSE 17
#define ERAR_EREAD 18
#define ERAR_EWRITE 19
#define ERAR_SMALL_BUF 20
#define ERAR_UNKNOWN 21
#define ERAR_MISSING_PASSWORD 22

// RAROpenArchiveData.OpenMode.
#define RAR_OM_LIST 0
#define RAR_OM_EXTRACT 1

// RARProcessFile operations.
#define RAR_SKIP 0
#define RAR_TEST 1
#define RAR_EXTRACT 2

// Modes of the volume callback.
#define RAR_VOL_ASK 0
#define RAR_VOL_NOTIFY 1

struct RAROpenArchiveData {
    char* ArcName;
    unsigned int OpenMode;
    unsigned int OpenResult;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

struct RARHeaderData {
    char ArcName[260];
    char FileName[260];
    unsigned int Flags;
    unsigned int PackSize;
    unsigned int UnpSize;
    unsigned int HostOS;
    unsigned int FileCRC;
    unsigned int FileTime;
    unsigned int UnpVer;
    unsigned int Method;
    unsigned int FileAttr;
    char* CmtBuf;
    unsigned int CmtBufSize;
    unsigned int CmtSize;
    unsigned int CmtState;
};

// Volume callback. Mode RAR_VOL_ASK: the next volume is not at ArcName (the library's buffer
// of 260 bytes, which the callback may rewrite); answer 1 to look again, 0 to stop.
// Mode RAR_VOL_NOTIFY: the volume ArcName has just been opened.
typedef int(WINAPI* RarChangeVolProc)(char* ArcName, int Mode);
// Data callback: one block of unpacked data; answering 0 stops the current call.
typedef int(WINAPI* RarProcessDataProc)(unsigned char* Addr, int Size);

// Opens the archive ArchiveData->ArcName; a null handle and ArchiveData->OpenResult on failure.
HANDLE WINAPI RAROpenArchive(struct RAROpenArchiveData* ArchiveData);
int WINAPI RARCloseArchive(HANDLE hArcData);
// The next member's header; ERAR_END_ARCHIVE after the last one. Parts of a member split over
// volumes show once: the parts after the first are followed by RARProcessFile.
int WINAPI RARReadHeader(HANDLE hArcData, struct RARHeaderData* HeaderData);
// Skips, tests or extracts the member of the last header; an archive opened with RAR_OM_LIST
// only skips. With DestName the member goes to exactly that file; otherwise below DestPath at
// its stored path, and a stored path that is absolute, has a drive or climbs with ".." fails
// with ERAR_ECREATE. An extracted file appears only once its data has passed the CRC check.
// Stopped by a callback: ERAR_UNKNOWN (data callback) or ERAR_EOPEN (volume callback).
int WINAPI RARProcessFile(HANDLE hArcData, int Operation, char* DestPath, char* DestName);
void WINAPI RARSetChangeVolProc(HANDLE hArcData, RarChangeVolProc ChangeVolProc);
void WINAPI RARSetProcessDataProc(HANDLE hArcData, RarProcessDataProc ProcessDataProc);
// The password of the following members; null or empty for none.
void WINAPI RARSetPassword(HANDLE hArcData, char* Password);

#ifdef __cplusplus
}
#endif
